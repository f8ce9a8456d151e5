// The game's own costs, headless, on the levels of data/: one frame of the largest level with both
// runners running (the bot plays the player's), a whole level played by the bot on a manual clock
// as fast as it goes (simulated seconds per second of wall time), and instantiating the largest
// level's template. The largest level is the one that instantiates the most objects.

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "apps/runner/runner_settings.h"
#include "benchmarks/figures.h"
#include "benchmarks/largest_level.h"
#include "benchmarks/temp_dir.h"
#include "platform/core/clock.h"
#include "platform/core/log.h"
#include "platform/core/random.h"
#include "platform/core/world.h"
#include "platform/device/test_backend.h"
#include "platform/prefs/player_prefs.h"
#include "platform/resources/resources.h"
#include "platform/resources/template_registry.h"
#include "platform/setup/platform_modules.h"
#include "platform/setup/platform_template_types.h"
#include "track/autoplay_run.h"
#include "track/level_behaviour.h"
#include "track/level_loading.h"
#include "track/track_template_types.h"

namespace {

constexpr double kFrame = 1.0 / 60.0;

// The data folder, the game's types, a backend and a preference store for the whole program.
struct Game {
  engine::TestBackend backend;
  engine::TemplateRegistry registry;
  bench::TempDir dir{"game-bench"};
  std::vector<std::string> levels;
  std::string largest;  // level name
  std::size_t largestObjects = 0;
  std::string error;

  Game() {
    backend.Install();
    if (dir.Ok()) engine::PlayerPrefs::Open(dir.File("prefs.db"));
    engine::RegisterPlatformTemplateTypes(registry);
    RegisterTrackTemplateTypes(registry);
    engine::Resources::SetRoot(RUNNER_DATA_DIR);
    engine::Resources::SetRegistry(&registry);
    const auto settings = runner::LoadRunnerSettings(std::string(RUNNER_DATA_DIR) + "/settings.json", error);
    if (!settings) return;
    levels = settings->levelList;
    const bench::LargestLevel found = bench::FindLargestLevel(levels);
    largest = found.name;
    largestObjects = found.objects;
    error = found.error;
  }
};

Game& TheGame() {
  static Game game;
  return game;
}

// A level played by the bot in a world of its own on a manual clock.
struct Session {
  engine::ManualClock clock;
  engine::ScopedProcessClock processClock{clock};
  std::unique_ptr<engine::World> world;
  std::unique_ptr<AutoplayRun> run;

  bool Begin(const std::string& level, std::string& error) {
    run.reset();
    world = std::make_unique<engine::World>(clock);
    engine::AddPlatformModules(*world);
    engine::Random::InitState(11);
    AutoplayRunSettings settings;
    settings.level = level;
    settings.bot.seed = 11;
    run = std::make_unique<AutoplayRun>(*world, settings);
    return run->Start(error);
  }
  void Frame() {
    clock.Advance(kFrame);
    run->Step();
  }
  ~Session() {
    run.reset();
    world.reset();
  }
};

void BM_GameFrame(benchmark::State& state) {
  Game& game = TheGame();
  if (!game.error.empty()) {
    state.SkipWithError(game.error.c_str());
    return;
  }
  Session session;
  bool racing = false;
  const auto ToRace = [&]() {
    bool started = false;
    const engine::ScopedSubscription tap = LevelBehaviour::RaceStarted.Connect([&] { started = true; });
    std::string error;
    if (!session.Begin(game.largest, error)) return false;
    for (int i = 0; i < 600 && !started; ++i) session.Frame();
    return started;
  };
  racing = ToRace();
  std::int64_t frames = 0;
  for (auto _ : state) {
    if (!racing || session.run->Done()) {
      state.PauseTiming();
      racing = ToRace();
      state.ResumeTiming();
      if (!racing) {
        state.SkipWithError("the race did not start");
        return;
      }
    }
    session.Frame();
    ++frames;
  }
  state.counters["objects"] = static_cast<double>(game.largestObjects);
  state.SetLabel(game.largest);
}
BENCHMARK(BM_GameFrame)->Unit(benchmark::kMicrosecond);

// One whole level per iteration; the counter is simulated seconds per second of wall time.
void BM_LevelSimulation(benchmark::State& state) {
  Game& game = TheGame();
  if (!game.error.empty()) {
    state.SkipWithError(game.error.c_str());
    return;
  }
  double simulated = 0;
  double wall = 0;
  for (auto _ : state) {
    Session session;
    std::string error;
    if (!session.Begin(game.largest, error)) {
      state.SkipWithError(error.c_str());
      return;
    }
    const auto began = std::chrono::steady_clock::now();
    while (!session.run->Done()) session.Frame();
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    simulated += static_cast<double>(session.run->result().frames) * kFrame;
    if (!session.run->result().finished) {
      state.SkipWithError("the level did not finish");
      return;
    }
  }
  state.counters["speedup"] = wall > 0 ? simulated / wall : 0;
  state.counters["sim_seconds"] = simulated / static_cast<double>(state.iterations());
  state.SetLabel(game.largest);
}
BENCHMARK(BM_LevelSimulation)->Unit(benchmark::kMillisecond);

void BM_LevelLoad(benchmark::State& state) {
  Game& game = TheGame();
  if (!game.error.empty()) {
    state.SkipWithError(game.error.c_str());
    return;
  }
  engine::ManualClock clock;
  engine::World world(clock);
  const std::string path = "Levels/Level_" + game.largest;
  for (auto _ : state) {
    const LevelLoadResult made = InstantiateLevel(path, &world);
    state.PauseTiming();
    if (made.level == nullptr) {
      state.SkipWithError(made.error.c_str());
      return;
    }
    world.DestroyImmediate(&made.level->gameObject());
    state.ResumeTiming();
  }
  state.counters["objects"] = static_cast<double>(game.largestObjects);
  state.SetLabel(game.largest);
}
BENCHMARK(BM_LevelLoad)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // The game's log lines (a tutorial already finished at the level's end, ...) are not the table's.
  engine::Log::SetConsoleEnabled(false);
  const int code = bench::Main(argc, argv, [](const bench::Results& r) {
    if (r.Has("BM_GameFrame")) {
      const double us = r.Nanos("BM_GameFrame") / 1000.0;
      bench::Figure("game_frame_us", us, "us");
      bench::Figure("game_frame_vs_target", us / 50.0, "x");
    }
    if (r.Has("BM_LevelSimulation")) {
      const double speedup = r.Counter("BM_LevelSimulation", "speedup");
      bench::Figure("level_sim_speedup", speedup, "x");
      bench::Figure("level_sim_speedup_vs_target", speedup / 1000.0, "x");
    }
    if (r.Has("BM_LevelLoad")) {
      const double ms = r.Nanos("BM_LevelLoad") / 1e6;
      bench::Figure("level_load_ms", ms, "ms");
      bench::Figure("level_load_vs_target", ms / 5.0, "x");
    }
  });
  engine::PlayerPrefs::Close();
  return code;
}
