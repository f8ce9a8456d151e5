// The platform backend seam: one install reaches every consumer of the platform, and one reset
// brings every piece of process-wide platform state back as at process start.

#include "platform/device/platform_backend.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/device/advertising_id.h"
#include "platform/device/application.h"
#include "platform/device/backend_events_module.h"
#include "platform/device/render_settings.h"
#include "platform/device/screen.h"
#include "platform/device/system_info.h"
#include "platform/device/url_opener.h"
#include "tests/support/world_fixture.h"

namespace {

namespace fs = std::filesystem;
using engine::Application;
using engine::NetworkReachability;
using engine::PlatformEvent;
using engine::Screen;
using engine::SystemInfo;

constexpr const char* kMachineId = "0123456789abcdef0123456789abcdef";
// Depends on both the machine id above and the application identifier; a change to either, or to
// the way the id is derived, needs a new value here.
constexpr const char* kIdOfThatMachine = "e5700e6513da684f";  // for "com.tovan.runner"

// Keeps the flag of each pause signal in the order of arrival, true for a pause and false for a
// resume, so a test can check the count as well as the value.
class PauseProbe : public engine::Component {
 public:
  std::vector<bool> pauses;

 protected:
  void OnApplicationPause(bool paused) override { pauses.push_back(paused); }
};

class PlatformBackendTest : public testing_support::WorldFixture {
 protected:
  // Device files of the test's own under its folder; returns the folder.
  std::string WriteDeviceFiles(const std::string& machineId) {
    const fs::path root = fs::path(dataDir()) / "device";
    Write(root / "machine-id", machineId);
    // NAME and PRETTY_NAME differ, so the operating system check can tell which of the two was
    // read.
    Write(root / "os-release", "NAME=Tovan\nPRETTY_NAME=\"Tovan OS 3\"\n");
    // Vendor and product each end in a newline, as the system's own files do. The expected model
    // is the two joined by one space, so the reader has to trim them.
    Write(root / "dmi" / "sys_vendor", "Tovan Systems\n");
    Write(root / "dmi" / "product_name", "Lumen 14\n");
    return root.string();
  }
  // Creates missing parent folders and truncates, so a second call on the same path replaces the
  // text. The stream is a temporary that closes at the end of its statement, which means the file
  // is complete on disk when this returns.
  static void Write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
  }
};

TEST_F(PlatformBackendTest, OneInstallReachesEveryConsumer) {
  const std::string root = WriteDeviceFiles(kMachineId);
  // Asking now puts an id in the cache. Without it the later check would pass even if an install
  // left an old cached id alone.
  const std::string idBefore = SystemInfo::deviceUniqueIdentifier();  // cached from the fixture's backend
  int sizeChanges = 0;
  // Declared after the counter its callback refers to, and therefore destroyed before it.
  const engine::ScopedSubscription resized = Screen::SizeChanged.Connect([&sizeChanges] { ++sizeChanges; });
  std::vector<std::string> opened;
  // Handed out by the poll call below in the one frame this test runs.
  std::vector<PlatformEvent> pending = {PlatformEvent::KeyDown(engine::KeyCode::Escape), PlatformEvent::Pause(true)};

  engine::PlatformBackend platform;
  // The order is machine id file, os-release file, DMI folder, then the call that names the
  // locale.
  platform.device = {root + "/machine-id", root + "/os-release", root + "/dmi", [] { return std::string("de_DE.UTF-8"); }};
  platform.display = {720, 1280, 320, 90};
  platform.reachability = [] { return NetworkReachability::ReachableViaCarrierDataNetwork; };
  platform.openUrl = [&opened](const std::string& url) {
    opened.push_back(url);
    return true;
  };
  platform.advertisingId = [] { return engine::AdvertisingIdAnswer{"ad-7", true, ""}; };
  // Appends to the list it is given rather than replacing it, then empties its own. Without the
  // clear, each later poll would deliver the same key press and pause again.
  platform.poll = [&pending](std::vector<PlatformEvent>& out) {
    out.insert(out.end(), pending.begin(), pending.end());
    pending.clear();
  };
  engine::InstallPlatformBackend(std::move(platform));

  // The fixture's test backend has been replaced, and it can tell that it is no longer the
  // installed one.
  EXPECT_FALSE(backend().IsInstalled());
  EXPECT_EQ(Application::internetReachability(), NetworkReachability::ReachableViaCarrierDataNetwork);
  EXPECT_EQ(Application::systemLanguage(), engine::SystemLanguage::German);

  EXPECT_TRUE(engine::UrlOpener::Open("https://example.test/help"));
  EXPECT_FALSE(engine::UrlOpener::Open("file:///etc/passwd"));  // refused before the backend sees it
  EXPECT_EQ(opened, std::vector<std::string>{"https://example.test/help"});

  // The facts are given as width, height, dpi and refresh rate, while a Resolution holds width,
  // height and refresh rate. So 90 is the third number here and 320 shows up only in dpi().
  EXPECT_EQ(Screen::currentResolution(), (engine::Resolution{720, 1280, 90}));
  EXPECT_EQ(Screen::width(), 720);
  EXPECT_EQ(Screen::height(), 1280);
  EXPECT_EQ(Screen::dpi(), 320.0f);
  // Width and height both changed, yet listeners are told once per install.
  EXPECT_EQ(sizeChanges, 1);

  // rfind with position 0 can match only at the start, which makes this a prefix test. What
  // follows the bracket is left unchecked, and the whole string is printed on failure.
  EXPECT_EQ(SystemInfo::operatingSystem().rfind("Tovan OS 3 (", 0), 0u) << SystemInfo::operatingSystem();
  EXPECT_EQ(SystemInfo::deviceModel(), "Tovan Systems Lumen 14");
  // A new device: its id is worked out again rather than taken from the cache.
  EXPECT_EQ(SystemInfo::deviceUniqueIdentifier(), kIdOfThatMachine);
  // Shows that the match above means something: had the fixture's backend given the same id, a
  // stale cache would have gone unnoticed.
  EXPECT_NE(idBefore, kIdOfThatMachine);

  // Has to exist before the frame runs, because that frame polls the pending pause and passes it
  // on to components.
  auto& probe = world().CreateGameObject("Probe").AddComponent<PauseProbe>();
  std::string advertisingId;
  bool tracking = false;
  // Only acceptance of the request is checked here. The values the callback stores are read after
  // the next frame.
  ASSERT_TRUE(engine::AdvertisingId::RequestAdvertisingIdentifierAsync(
      [&](const std::string& id, bool trackingEnabled, const std::string&) {
        advertisingId = id;
        tracking = trackingEnabled;
      }));
  RunFrames(1);
  EXPECT_EQ(advertisingId, "ad-7");
  EXPECT_TRUE(tracking);
  EXPECT_TRUE(world().Module<engine::BackendEventsModule>().input().GetKeyDown(engine::KeyCode::Escape));
  // Exactly one signal: the pause arrived, and it was neither repeated nor followed by a resume.
  EXPECT_EQ(probe.pauses, std::vector<bool>{true});
  EXPECT_TRUE(log().Messages(engine::LogType::Warning).empty());
}

TEST_F(PlatformBackendTest, ABackendThatLeavesACallOutGivesTheQuietAnswer) {
  // A default-made backend has no callables set and keeps the default display, so each consumer
  // below has to cope with an empty std::function.
  engine::InstallPlatformBackend({});
  EXPECT_EQ(Application::internetReachability(), NetworkReachability::NotReachable);
  EXPECT_EQ(Application::systemLanguage(), engine::SystemLanguage::English);  // the C locale
  EXPECT_EQ(engine::AdvertisingId::answer().advertisingId, "00000000-0000-0000-0000-000000000000");
  EXPECT_FALSE(engine::AdvertisingId::answer().trackingEnabled);
  EXPECT_EQ(Screen::currentResolution(), (engine::Resolution{1080, 1920, 60}));
  RunFrames(2);  // no poll: nothing happens, nothing is logged
  EXPECT_TRUE(log().Entries().empty());

  // Comes after the check for an empty log, because opening a link with no opener is the one case
  // here that logs an error as well as returning false.
  EXPECT_FALSE(engine::UrlOpener::Open("https://example.test/"));
  EXPECT_TRUE(log().Has(engine::LogType::Error, "UrlOpener: this platform has no way to open 'https://example.test/'"));
}

TEST_F(PlatformBackendTest, ADisplayThatIsNotPositiveIsRefusedAndTheRestInstalled) {
  engine::PlatformBackend backend;
  // Only the height is bad. The whole display is refused with one error and the height stays 1920,
  // while the reachability call from the same backend still takes effect.
  backend.display = {720, 0, 320, 60};
  backend.reachability = [] { return NetworkReachability::ReachableViaLocalAreaNetwork; };
  engine::InstallPlatformBackend(std::move(backend));
  EXPECT_EQ(Screen::height(), 1920);
  EXPECT_EQ(log().Messages(engine::LogType::Error).size(), 1u);
  EXPECT_EQ(Application::internetReachability(), NetworkReachability::ReachableViaLocalAreaNetwork);
}

// A window resized under a running game: only the display changes. The installed calls stay and
// the device id is not worked out again, as a new install would do.
TEST_F(PlatformBackendTest, ADisplayUpdateChangesTheScreenAndNothingElse) {
  const std::string root = WriteDeviceFiles(kMachineId);
  // This test keeps the fixture's backend and points it at files of its own, so that IsInstalled
  // can be checked at the end.
  backend().SetDeviceFiles(root + "/machine-id", root + "/os-release", root + "/dmi");
  backend().SetReachability(NetworkReachability::ReachableViaLocalAreaNetwork);
  // Worked out from the first machine id and cached. The file is then rewritten, so reading it
  // again would give a different id and fail the last comparison.
  const std::string id = SystemInfo::deviceUniqueIdentifier();
  Write(fs::path(root) / "machine-id", "fedcba9876543210fedcba9876543210");  // an install would read it
  int sizeChanges = 0;
  const engine::ScopedSubscription resized = Screen::SizeChanged.Connect([&sizeChanges] { ++sizeChanges; });

  // The steps run in order on the same screen, and the two counts are running totals. A step put
  // in the middle therefore shifts the expectations of those after it.
  struct Step {
    const char* what;
    std::function<void()> before;   // what the game does first, if anything
    engine::DisplayFacts display;
    engine::Resolution resolution;  // the display afterwards
    int width, height;              // the surface afterwards
    float dpi;
    int sizeChanges;  // so far
    std::size_t errors;  // so far
  };
  // Step two keeps 800 x 600 and changes only dpi and refresh rate, so the size count stays at 1.
  // Step three is refused whole, leaving the 120 Hz of step two. In step four the game's own
  // request for 400 x 300 raises the count to 2; the display update to 1024 x 768 adds nothing,
  // since the surface does not move.
  const Step steps[] = {
      {"a new size", nullptr, {800, 600, 96, 75}, {800, 600, 75}, 800, 600, 96, 1, 0},
      {"the same size on another screen", nullptr, {800, 600, 144, 120}, {800, 600, 120}, 800, 600, 144, 1, 0},
      {"a size of nothing is refused", nullptr, {0, 600, 96, 60}, {800, 600, 120}, 800, 600, 144, 1, 1},
      // The game draws smaller than the window (the quality rule): the window is scaled, the
      // surface stays the game's.
      {"a resolution the game asked stays", [] { Screen::SetResolution(400, 300, true); }, {1024, 768, 96, 60},
       {1024, 768, 60}, 400, 300, 96, 2, 1},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    // A null entry in the table becomes an empty std::function, which tests false; calling it
    // would throw.
    if (s.before) s.before();
    engine::UpdatePlatformDisplay(s.display);
    EXPECT_EQ(Screen::currentResolution(), s.resolution);
    EXPECT_EQ(Screen::width(), s.width);
    EXPECT_EQ(Screen::height(), s.height);
    EXPECT_EQ(Screen::dpi(), s.dpi);
    EXPECT_EQ(sizeChanges, s.sizeChanges);
    EXPECT_EQ(log().Messages(engine::LogType::Error).size(), s.errors);
  }
  // A display update leaves the installed backend in place, unlike an install, which replaces it.
  EXPECT_TRUE(backend().IsInstalled());
  EXPECT_EQ(Application::internetReachability(), NetworkReachability::ReachableViaLocalAreaNetwork);
  EXPECT_EQ(SystemInfo::deviceUniqueIdentifier(), id);

  // An install is a new start: the surface is the display's again.
  backend().SetDisplay({720, 1280, 320, 60});
  EXPECT_EQ(Screen::width(), 720);
  engine::UpdatePlatformDisplay({640, 1136, 320, 60});
  // The install dropped the game's 400 x 300 request, so the surface follows display updates once
  // more, here from 720 to 640.
  EXPECT_EQ(Screen::width(), 640);
}

TEST_F(PlatformBackendTest, OneResetBringsEveryPieceBack) {
  // One piece of process-wide state: change moves it off its starting value and asAtStart tells
  // whether it is back. The same check must fail after the change and pass after the reset, so a
  // check that could not fail would be caught. New process-wide state needs an entry here to be
  // covered.
  struct Piece {
    const char* name;
    std::function<void()> change;
    std::function<bool()> asAtStart;
  };
  // The lambda in the table captures this pointer by reference, so it has to be declared before
  // the table.
  const auto sky = std::make_shared<engine::Material>("Sky_Level_3");
  const std::string root = WriteDeviceFiles(kMachineId);
  const Piece pieces[] = {
      {"display", [this] { backend().SetDisplay({720, 1280, 320, 90}); },
       [] { return Screen::currentResolution() == engine::Resolution{1080, 1920, 60} && Screen::dpi() == 420.0f; }},
      {"surface", [] { Screen::SetResolution(600, 1000, false); },
       [] { return Screen::width() == 1080 && Screen::height() == 1920 && Screen::fullScreen(); }},
      {"target frame rate", [] { Screen::SetTargetFrameRate(30); }, [] { return Screen::targetFrameRate() == -1; }},
      {"vertical sync", [] { Screen::SetVSyncCount(0); }, [] { return Screen::vSyncCount() == 1; }},
      {"sky", [&sky] { engine::RenderSettings::SetSkybox(sky); }, [] { return engine::RenderSettings::skybox() == nullptr; }},
      {"quit", [] { Application::Quit(); }, [] { return !Application::isQuitRequested(); }},
      {"language override", [] { Application::SetSystemLanguage(engine::SystemLanguage::Faroese); },
       [] { return Application::systemLanguage() != engine::SystemLanguage::Faroese; }},
      {"data folder", [] { Application::SetPersistentDataPath("/var/lib/runner"); },
       [] { return Application::persistentDataPath().empty(); }},
      {"identifier", [] { Application::SetIdentifier("com.tovan.other"); },
       [] { return Application::identifier() == "com.tovan.runner"; }},
      {"version", [] { Application::SetVersion("2.0"); }, [] { return Application::version() == "0.1.0"; }},
      {"platform", [] { Application::SetPlatform(engine::RuntimePlatform::IOS); },
       [] { return Application::platform() == engine::RuntimePlatform::Android; }},
      {"reachability", [this] { backend().SetReachability(NetworkReachability::ReachableViaLocalAreaNetwork); },
       [] { return Application::internetReachability() == NetworkReachability::NotReachable; }},
      {"advertising id", [this] { backend().SetAdvertisingId({"ad-7", true, ""}); },
       [] { return !engine::AdvertisingId::answer().trackingEnabled; }},
      // Last: the id is read from the system's files again, and should they hold no machine id
      // the kept one goes to this test's folder rather than the working directory.
      {"device id",
       [this, &root] {
         Application::SetIdentifier("com.tovan.runner");  // the id below is keyed with it
         backend().SetDeviceFiles(root + "/machine-id", root + "/os-release", root + "/dmi");
       },
       [this] {
         // This check writes the data folder itself. Run before the "data folder" entry in the
         // final loop, it would make that entry see a path that is not empty, which is a second
         // reason to keep it last.
         Application::SetPersistentDataPath(dataDir());
         // The id of the real machine is not known to the test, so it can only ask that the id of
         // the made-up files is gone.
         return SystemInfo::deviceUniqueIdentifier() != kIdOfThatMachine;
       }},
  };
  // Nothing is put back between the entries, so the changes pile up and a single reset has to undo
  // them together. Each check runs right after its own change, since a later entry may touch the
  // same state, as the identifier does.
  for (const Piece& p : pieces) {
    SCOPED_TRACE(p.name);
    p.change();
    EXPECT_FALSE(p.asAtStart());
  }
  // Connected only after the changes above, so it counts what the reset does and nothing before
  // it.
  int sizeChanges = 0;
  const engine::ScopedSubscription resized = Screen::SizeChanged.Connect([&sizeChanges] { ++sizeChanges; });

  engine::ResetPlatformForTesting();

  // The surface returns to 1080 x 1920 with one notification, and a listener connected before the
  // reset still hears it.
  EXPECT_EQ(sizeChanges, 1);
  EXPECT_FALSE(backend().IsInstalled());
  for (const Piece& p : pieces) {
    SCOPED_TRACE(p.name);
    EXPECT_TRUE(p.asAtStart());
  }
}

}  // namespace
