// HeadlessBackend: every call of the backend list answers without a window, and the one that
// means nothing there (input) says so once.

#include "platform/device/headless_backend.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <string>

#include "platform/device/advertising_id.h"
#include "platform/device/application.h"
#include "platform/device/screen.h"
#include "platform/device/system_info.h"
#include "platform/device/url_opener.h"
#include "tests/support/locale_environment.h"
#include "tests/support/world_fixture.h"

namespace {

using engine::Application;
using engine::Screen;
using engine::SystemInfo;

// Counted at Info level in the last test, once for every headless backend that gets polled.
constexpr const char* kNoInput = "Platform: headless, so no pointer or key input comes";

class HeadlessBackendTest : public testing_support::WorldFixture {
 protected:
  // Hands null to the middle argument of Set. The language checks rely on a null here clearing
  // what an earlier call set.
  void SetLocaleVariables(const char* all, const char* lang) { locale_.Set(all, nullptr, lang); }

 private:
  testing_support::LocaleEnvironment locale_;
};

TEST_F(HeadlessBackendTest, FillsEveryCallWithTheDesktopsOwn) {
  // Only built and inspected, not installed, so the fixture's own backend stays in place for this
  // test.
  const engine::PlatformBackend headless = engine::HeadlessBackend();
  EXPECT_EQ(headless.device.machineIdPath, "/etc/machine-id");
  EXPECT_EQ(headless.device.osReleasePath, "/etc/os-release");
  EXPECT_EQ(headless.device.dmiFolder, "/sys/devices/virtual/dmi/id");
  EXPECT_EQ(headless.display, (engine::DisplayFacts{1080, 1920, 420, 60}));
  // Compared by target, so that nothing is started: the desktop's detector and opener.
  using Detector = engine::NetworkReachability (*)();
  using Opener = bool (*)(const std::string&);
  // std::function::target gives null unless the stored callable has exactly the type asked for, so
  // a lambda around the same function would fail here. The ASSERT stops the test before the next
  // line dereferences that null.
  ASSERT_NE(headless.reachability.target<Detector>(), nullptr);
  EXPECT_EQ(*headless.reachability.target<Detector>(), &Application::DetectDesktopReachability);
  ASSERT_NE(headless.openUrl.target<Opener>(), nullptr);
  EXPECT_EQ(*headless.openUrl.target<Opener>(), &engine::UrlOpener::OpenWithDesktop);
  EXPECT_TRUE(headless.device.locale && headless.advertisingId && headless.poll);
}

TEST_F(HeadlessBackendTest, AnswersEveryCallWithoutAWindow) {
  // A different display goes in first, so that the 1080 x 1920 read below can only have come from
  // the headless install.
  backend().SetDisplay({720, 1280, 320, 90});
  engine::InstallPlatformBackend(engine::HeadlessBackend());

  EXPECT_EQ(Screen::currentResolution(), (engine::Resolution{1080, 1920, 60}));
  EXPECT_EQ(Screen::dpi(), 420.0f);
  // The answer depends on the machine running the test, so the expected value is asked of the same
  // detector.
  EXPECT_EQ(Application::internetReachability(), Application::DetectDesktopReachability());
  const engine::AdvertisingIdAnswer answer = engine::AdvertisingId::answer();
  EXPECT_EQ(answer.advertisingId, "00000000-0000-0000-0000-000000000000");
  EXPECT_FALSE(answer.trackingEnabled);
  EXPECT_EQ(answer.error, "");
  EXPECT_FALSE(SystemInfo::operatingSystem().empty());
  EXPECT_FALSE(SystemInfo::deviceModel().empty());
  EXPECT_EQ(SystemInfo::deviceUniqueIdentifier().size(), 16u);

  // The locale is the environment's, read on every call.
  SetLocaleVariables("pt_BR.UTF-8", "de_DE.UTF-8");
  // The first variable wins over the second: pt_BR against de_DE gives Portuguese. With the first
  // cleared de_DE counts, and with neither set the answer falls back to English.
  EXPECT_EQ(Application::systemLanguage(), engine::SystemLanguage::Portuguese);
  SetLocaleVariables(nullptr, "de_DE.UTF-8");
  EXPECT_EQ(Application::systemLanguage(), engine::SystemLanguage::German);
  SetLocaleVariables(nullptr, nullptr);
  EXPECT_EQ(Application::systemLanguage(), engine::SystemLanguage::English);

  // No input, said once however many frames poll.
  RunFrames(3);
  EXPECT_EQ(log().Count(engine::LogType::Info, kNoInput), 1u);
  // The single entry is the message just counted, so nothing else was logged on the way here.
  EXPECT_EQ(log().Entries().size(), 1u);
  // Each headless backend made says it once.
  engine::InstallPlatformBackend(engine::HeadlessBackend());
  RunFrames(2);
  EXPECT_EQ(log().Count(engine::LogType::Info, kNoInput), 2u);
}

}  // namespace
