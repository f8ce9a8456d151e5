/*
 * Builds a tiny world on a hand-advanced clock and prints what happens in it, each event stamped
 * with the world's time. A runner moves along z, a single director reports on it from an endless
 * routine, and timed actions slow game time down and bring it back. Handlers are connected before
 * the calls that may raise their events. One step function advances the clock, runs a frame and
 * serves the sockets. When the frames are done, the optional back-end demo is settled and a
 * summary closes the output.
 */
#include "apps/runner/headless_demo.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "foundation/coroutine_controller.h"
#include "foundation/device_utility.h"
#include "foundation/internet_connection_controller.h"
#include "foundation/singleton_behaviour.h"
#include "platform/core/clock.h"
#include "platform/core/random.h"
#include "platform/core/world.h"
#include "platform/device/application.h"
#include "platform/net/http.h"
#include "platform/prefs/player_prefs.h"
#include "platform/setup/platform_modules.h"

namespace runner {
namespace {

// Say dereferences this without a check, so it may be called only while RunHeadlessDemo has it
// set.
std::ostream* g_out = nullptr;

// Uses real time since start-up, not game time, so the stamps keep an even pace while the time
// scale is 0.5.
std::string Stamp(const engine::Time& time) {
  char text[32];
  std::snprintf(text, sizeof text, "[%6.2f s] ", time.RealtimeSinceStartup());
  return text;
}

void Say(const engine::World& world, const std::string& line) { *g_out << Stamp(world.time()) << line << '\n'; }

// Runs forward on the track at a steady speed of scaled time.
class DemoRunner : public engine::Component {
 public:
  static constexpr float kSpeed = 5.0f;  // metres per second of game time
  int fixedSteps = 0;

 protected:
  void Update() override {
    // DeltaTime is scaled, so a 1/60 s frame moves the runner about 0.083 m at full speed and
    // about 0.042 m at half speed.
    transform().Translate({0, 0, kSpeed * static_cast<float>(world().time().DeltaTime())});
  }
  void FixedUpdate() override { ++fixedSteps; }
};

// The one director of the demo; it sets up the checkpoints once.
class DemoDirector : public TovanUtils::SingletonBehaviour<DemoDirector> {
 public:
  // A Ref rather than a plain pointer, so the routine asks for the runner anew at each checkpoint.
  engine::Ref<DemoRunner> runner;
  int checkpoints = 0;

 protected:
  void OnAwake() override { Say(world(), "director: set up once, as the single instance"); }

 public:
  // The loop has no end of its own; it gives control back at each co_yield and goes on in a later
  // frame.
  engine::Routine Checkpoints() {
    for (;;) {
      co_yield engine::WaitForSeconds(1);
      // Without a runner the round passes silently and the count stays, so checkpoints equals the
      // number of lines told.
      if (DemoRunner* r = runner.Get()) {
        ++checkpoints;
        char text[96];
        std::snprintf(text, sizeof text, "checkpoint %d: runner at z = %.2f m (game time %.2f s)", checkpoints,
                      r->transform().position().z, world().time().Now());
        Say(world(), text);
      }
    }
  }
};

}  // namespace

int RunHeadlessDemo(const Options& options, const std::optional<BackendSettings>& backend, std::ostream& out) {
  g_out = &out;
  // Starts at the wall clock's present time but moves only through Advance. It is declared before
  // the world, which keeps a reference to it, and so outlives it.
  engine::ManualClock clock(engine::SteadyClock().UnixMicroseconds());
  engine::ScopedProcessClock processClock(clock);
  engine::World world(clock);
  engine::AddPlatformModules(world);
  if (options.seed) engine::Random::InitState(*options.seed);

  // The stored count starts at 0 when the key is absent, so the first run with a data folder
  // prints 1.
  const int runs = engine::PlayerPrefs::GetInt("demoRuns", 0) + 1;
  engine::PlayerPrefs::SetInt("demoRuns", runs);
  out << "runner: a headless world for " << options.seconds << " simulated seconds at 60 frames a second\n";
  out << "device: " << TovanUtils::DeviceUtility::GetDeviceModel() << ", " << TovanUtils::DeviceUtility::GetDeviceOs()
      << ", id " << TovanUtils::DeviceUtility::GetDeviceUniqueId() << "\n";
  out << "preferences: run " << runs << " with this data folder\n";

  // Static events: the handlers capture this frame, so they go with it.
  const engine::ScopedSubscription connectivity = TovanUtils::InternetConnectionController::StatusChanged.Connect(
      [&](bool connected) { Say(world, connected ? "connectivity: online" : "connectivity: offline"); });
  // Called after the handler is connected, so a status change raised during set-up is told too.
  TovanUtils::InternetConnectionController::Initialize();
  TovanUtils::InternetConnectionController::DoAfterConnectionAvailable(
      [&] { Say(world, "connectivity: an action waiting for a connection ran"); });
  if (!TovanUtils::InternetConnectionController::HasConnection()) Say(world, "connectivity: offline for now");

  auto& runnerObject = world.CreateGameObject("Runner");
  runnerObject.SetTag("Player");
  auto& runner = runnerObject.AddComponent<DemoRunner>();
  auto& director = world.CreateGameObject("Director").AddComponent<DemoDirector>();
  director.runner = &runner;
  DemoDirector* single = DemoDirector::Instance();

  // Connected before the first StartCoroutine below, or the start of the checkpoint routine would
  // go untold.
  const engine::ScopedSubscription started = TovanCoroutine::CoroutineController::CoroutineStarted.Connect(
      [&](const TovanCoroutine::TovCoroutinePtr& h) { Say(world, "routine started under the key \"" + h->Key + "\""); });
  TovanCoroutine::CoroutineController::StartCoroutine(single->Checkpoints());
  TovanCoroutine::CoroutineController::DoAfterGivenTime(2.5f, [&] {
    world.time().SetTimeScale(0.5);
    Say(world, "game time now runs at half speed; real-time waits go on as before");
  });
  TovanCoroutine::CoroutineController::DoAfterGivenTime(4.0f, [&] {
    world.time().SetTimeScale(1.0);
    Say(world, "game time back to full speed");
  });

  // Stays empty without back-end settings; the end of the run tests it again before finishing a
  // level.
  std::optional<BackendDemo> gm;
  if (backend) gm.emplace(world, *backend, [&](const std::string& line) { Say(world, line); });

  // Frames take simulated time; while posts are in flight a frame also waits up to its own length
  // in real time for the network, so answers from a real server arrive.
  const double frame = 1.0 / 60.0;
  const auto step = [&] {
    clock.Advance(frame);
    world.Step();
    engine::Http::WaitForSockets(16);
  };
  // The small subtraction absorbs rounding in the division: 2 seconds should give 120 frames, and
  // a quotient a hair above 120 must not become 121. A part frame still counts as a whole one, so
  // 0.01 s (0.6 of a frame) runs 1.
  const auto frames = static_cast<long>(std::ceil(options.seconds / frame - 1e-9));
  for (long i = 0; i < frames && !engine::Application::isQuitRequested(); ++i) step();
  if (gm) {
    gm->FinishLevel();
    // The frame loop is over, so Settle is given the clock: simulated time stands still unless
    // someone advances it.
    gm->Settle(&clock);
  }
  char summary[160];
  std::snprintf(summary, sizeof summary, "done: %lld frames, %d fixed steps, %d checkpoints, runner at z = %.2f m",
                static_cast<long long>(world.time().FrameCount()), runner.fixedSteps, director.checkpoints,
                runner.transform().position().z);
  Say(world, summary);
  // The stream belongs to the caller and may be gone after the return, so the pointer is dropped.
  g_out = nullptr;
  return 0;
}

}  // namespace runner
