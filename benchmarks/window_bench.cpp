// The desktop window's costs, on a display (./bench starts Xvfb; Mesa's llvmpipe draws):
//   render_frame_ms          one frame of the largest level with its UI at 1280 x 720, mid-race:
//                            the game's frame, the draw lists, the drawing and the swap, finished.
//                            Beside it the bare limit of the same window: a clear and a swap.
//   window_frame_jitter_ms   the game in its window on the real clock at 60 frames a second for
//                            10 s, paced as the player paces it: the 99th percentile of how far a
//                            frame's interval strays from the median interval.

#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "apps/runner/runner_settings.h"
#include "apps/runner/window_game.h"
#include "apps/runner/scoped_templates.h"
#include "benchmarks/figures.h"
#include "benchmarks/largest_level.h"
#include "benchmarks/temp_dir.h"
#include "platform/core/log.h"
#include "platform/core/world.h"
#include "platform/device/application.h"
#include "platform/device/headless_backend.h"
#include "platform/device/screen.h"
#include "platform/prefs/player_prefs.h"
#include "platform/window/sdl_window.h"
#include "track/autoplay_run.h"
#include "track/level_behaviour.h"

namespace {

// The level of the list with the most objects, found once with the game's types.
const std::string& LargestLevelName() {
  static const std::string name = [] {
    std::string error;
    const auto settings = runner::LoadRunnerSettings(std::string(RUNNER_DATA_DIR) + "/settings.json", error);
    if (!settings) return std::string();
    const runner::ScopedTemplates templates(RUNNER_DATA_DIR);
    return bench::FindLargestLevel(settings->levelList).name;
  }();
  return name;
}

runner::Options BenchOptions(bool fast) {
  runner::Options options;
  options.settingsPath = std::string(RUNNER_DATA_DIR) + "/settings.json";
  options.autoplay = true;
  options.fast = fast;
  options.seed = 11;
  options.level = LargestLevelName();
  options.windowWidth = 1280;
  options.windowHeight = 720;
  return options;
}

struct Opened {
  std::ostringstream out, err;
  std::unique_ptr<runner::WindowGame> game;
  std::string error;

  explicit Opened(bool fast) {
    std::string settingsError;
    const auto settings = runner::LoadRunnerSettings(BenchOptions(fast).settingsPath, settingsError);
    if (!settings) {
      error = settingsError;
      return;
    }
    game = std::make_unique<runner::WindowGame>(BenchOptions(fast), settings->levelList, out, err);
    if (!game->Open(engine::HeadlessBackend(), std::nullopt, error)) game.reset();
  }
};

void BM_RenderFrame(benchmark::State& state) {
  Opened opened(true);
  if (!opened.game) {
    state.SkipWithError(opened.error.c_str());
    return;
  }
  runner::WindowGame& game = *opened.game;
  // Into the race, past the tap tutorial, with both runners on the move.
  bool racing = false;
  const engine::ScopedSubscription tap = LevelBehaviour::RaceStarted.Connect([&] { racing = true; });
  for (int i = 0; i < 600 && !racing; ++i) game.Frame();
  for (int i = 0; i < 120; ++i) game.Frame();
  if (!racing) {
    state.SkipWithError("the race did not start");
    return;
  }
  for (auto _ : state) {
    if (game.levelsFinished() > 0) {
      state.SkipWithError("the level ended during the benchmark");
      return;
    }
    game.Frame();
    glFinish();
  }
  state.SetLabel(LargestLevelName() + " at " + std::to_string(engine::Screen::width()) + " x " +
                 std::to_string(engine::Screen::height()));
}
BENCHMARK(BM_RenderFrame)->Unit(benchmark::kMillisecond)->Iterations(300);

// The floor under any frame of this window: clear the screen, swap, finish.
void BM_ClearAndSwap(benchmark::State& state) {
  std::string error;
  auto window = engine::SdlWindow::Open({.title = "clear", .width = 1280, .height = 720}, error);
  if (!window) {
    state.SkipWithError(error.c_str());
    return;
  }
  window->SetSwapInterval(0);
  for (auto _ : state) {
    glViewport(0, 0, window->width(), window->height());
    glClearColor(0.5f, 0.7f, 0.9f, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    window->Swap();
    glFinish();
  }
}
BENCHMARK(BM_ClearAndSwap)->Unit(benchmark::kMillisecond)->Iterations(300);

// 10 s of play on the real clock; the counter is the 99th percentile of |interval - median|.
void BM_WindowFrameJitter(benchmark::State& state) {
  std::vector<double> spreads;
  double median = 0;
  for (auto _ : state) {
    Opened opened(false);
    if (!opened.game) {
      state.SkipWithError(opened.error.c_str());
      return;
    }
    engine::Screen::SetVSyncCount(0);
    engine::Screen::SetTargetFrameRate(60);
    std::vector<double> starts;
    using Steady = std::chrono::steady_clock;
    const auto began = Steady::now();
    while (std::chrono::duration<double>(Steady::now() - began).count() < 10.0 && !opened.game->Finished()) {
      starts.push_back(std::chrono::duration<double>(Steady::now() - began).count());
      opened.game->Frame();
    }
    std::vector<double> intervals;
    for (std::size_t i = 1; i < starts.size(); ++i) intervals.push_back((starts[i] - starts[i - 1]) * 1000.0);
    if (intervals.size() < 100) {
      state.SkipWithError("too few frames");
      return;
    }
    std::vector<double> sorted = intervals;
    std::sort(sorted.begin(), sorted.end());
    median = sorted[sorted.size() / 2];
    for (const double interval : intervals) spreads.push_back(std::fabs(interval - median));
  }
  std::sort(spreads.begin(), spreads.end());
  state.counters["p99_ms"] = spreads.empty() ? -1 : spreads[spreads.size() * 99 / 100];
  state.counters["max_ms"] = spreads.empty() ? -1 : spreads.back();
  state.counters["median_interval_ms"] = median;
}
BENCHMARK(BM_WindowFrameJitter)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  engine::Log::SetConsoleEnabled(false);
  bench::TempDir dir("window-bench");
  engine::Application::SetPersistentDataPath(dir.File(""));
  if (dir.Ok()) engine::PlayerPrefs::Open(dir.File("prefs.db"));
  // The names as the table shows them, with their fixed iteration counts.
  const int code = bench::Main(argc, argv, [](const bench::Results& r) {
    const std::string render = "BM_RenderFrame/iterations:300", clear = "BM_ClearAndSwap/iterations:300",
                      jitter = "BM_WindowFrameJitter/iterations:1";
    if (r.Has(render)) {
      const double ms = r.Nanos(render) / 1e6;
      bench::Figure("render_frame_ms", ms, "ms");
      bench::Figure("render_frame_vs_target", ms / 4.0, "x");
      if (r.Has(clear)) bench::Figure("render_frame_vs_clear_and_swap", ms / (r.Nanos(clear) / 1e6), "x");
    }
    if (r.Has(jitter)) {
      const double p99 = r.Counter(jitter, "p99_ms");
      bench::Figure("window_frame_jitter_ms", p99, "ms");
      bench::Figure("window_frame_jitter_vs_target", p99 / 2.0, "x");
    }
  });
  engine::PlayerPrefs::Close();
  return code;
}
