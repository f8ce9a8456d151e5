// The runner game whole, in this process and headless, as `runner --headless --fast` plays it: the
// boot and UI scenes, the SDK's controllers and stand-ins, the panels, the ads, the bot on the
// track and on the game-over panel, on a manual clock stepped 1/60 s a frame as fast as it goes.
// The tracker is unreachable (a loopback port nobody listens on), so the client starts offline
// and keeps retrying, as on a phone without network.
//
// - Resident memory after 1,000 levels and its growth from level 10 to level 1,000.
// - A frame of the whole game while the largest level is raced, and a whole attempt at the
//   largest level, from its start to the next attempt's (its game-over panel and ads included),
//   as simulated seconds per second of wall time. Beside each, its peer for the track alone (the
//   largest level played by the bot in a world of its own, as game_bench measures it), run here
//   too so that the ratio comes from one run.
//
// The track-only peers run first: the whole game's static events (a level's Completed, the race
// start) would hear their level too, so they never share the process's time with the game.
// `--levels N` (taken out before Google Benchmark reads the flags) plays N levels for the memory
// figures instead of 1,000, for a quick look; those figures then carry the count in their names.

#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "apps/runner/game_session.h"
#include "apps/runner/headless_game.h"
#include "apps/runner/runner_settings.h"
#include "apps/runner/scoped_templates.h"
#include "benchmarks/figures.h"
#include "benchmarks/largest_level.h"
#include "benchmarks/temp_dir.h"
#include "navigation/nav.h"
#include "platform/core/clock.h"
#include "platform/core/frame_heap.h"
#include "platform/core/game_object.h"
#include "platform/core/log.h"
#include "platform/core/random.h"
#include "platform/core/world.h"
#include "platform/device/application.h"
#include "platform/device/headless_backend.h"
#include "platform/device/platform_backend.h"
#include "platform/prefs/player_prefs.h"
#include "platform/setup/platform_modules.h"
#include "track/autoplay_run.h"

namespace {

constexpr double kFrame = 1.0 / 60.0;
constexpr std::uint32_t kSeed = 11;
constexpr int kGrowthFromLevel = 10;
// Nobody listens on port 1: every post is refused at once and the client plays offline.
constexpr const char* kUnreachableTracker = "http://127.0.0.1:1/tracker";
// Simulated seconds a level may take before the run counts as stuck (the game's own time-out is
// 300 s of play; its panel and ads come on top).
constexpr double kLevelLimitSeconds = 900;

int g_memoryLevels = 1000;
struct MemoryPoint {
  int levels = 0;
  double residentMb = 0;
  double heapMb = 0;
};
std::vector<MemoryPoint> g_trend;  // every 100 levels

// Resident memory now, from the kernel's status of this process, in MB (MiB); -1 when unreadable.
double ResidentMb() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
  return -1;
}

// Bytes the C library's heap has handed out and not had back (mapped blocks included), in MB
// (MiB): what the game holds, as against pages the allocator keeps for later.
double HeapInUseMb() {
  const struct mallinfo2 info = ::mallinfo2();
  return static_cast<double>(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

// The most resident memory the process had so far, in MB (MiB).
double PeakResidentMb() {
  rusage usage{};
  if (::getrusage(RUSAGE_SELF, &usage) != 0) return -1;
  return static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

// What every benchmark here shares: the data folder's templates, settings and largest level, a
// temporary data folder and the headless phone.
struct Context {
  bench::TempDir dir{"runner-game-bench"};
  std::unique_ptr<runner::ScopedTemplates> templates;
  runner::RunnerSettings settings;
  std::string settingsPath = std::string(RUNNER_DATA_DIR) + "/settings.json";
  std::string largest;
  std::string error;

  Context() {
    if (!dir.Ok()) {
      error = "no temporary folder";
      return;
    }
    std::string folder = dir.File("");
    folder.pop_back();
    engine::Application::SetPersistentDataPath(folder);
    engine::PlatformBackend backend = engine::HeadlessBackend();
    // As the program does for a tracker on this machine: the network is up, the tracker is not.
    backend.reachability = [] { return engine::NetworkReachability::ReachableViaLocalAreaNetwork; };
    engine::InstallPlatformBackend(std::move(backend));
    engine::PlayerPrefs::Open(dir.File("track-prefs.db"));
    templates = std::make_unique<runner::ScopedTemplates>(runner::TemplateFolderOf(settingsPath));
    const auto loaded = runner::LoadRunnerSettings(settingsPath, error);
    if (!loaded) return;
    settings = *loaded;
    if (!runner::CheckLevelTemplates(settings.levelList, settingsPath, error)) return;
    const bench::LargestLevel found = bench::FindLargestLevel(settings.levelList);
    largest = found.name;
    error = found.error;
  }
};

Context* g_context = nullptr;

// The whole game, made once for the process on first use and played on by each benchmark.
struct WholeGame {
  engine::SteadyClock steady;
  engine::ManualClock clock{steady.UnixMicroseconds()};
  engine::ScopedProcessClock processClock{clock};
  engine::World world{clock};
  std::unique_ptr<runner::GameSession> session;
  std::string largestTemplate;
  std::string error;

  explicit WholeGame(const Context& context) : largestTemplate("Levels/Level_" + context.largest) {
    // A fresh install: the track-only peers' values (a first level played) are not the game's.
    engine::PlayerPrefs::Open(context.dir.File("game-prefs.db"));
    engine::Random::InitState(kSeed);
    engine::AddPlatformModules(world);
    // What the program would print of each level and ad is not the table's.
    session = std::make_unique<runner::GameSession>(world, [](const std::string&) {});
    runner::Options options;
    options.headless = true;
    options.autoplay = true;
    options.fast = true;
    options.settingsPath = context.settingsPath;
    runner::GamePlaySettings play;
    play.botPlays = true;
    play.seed = kSeed;
    const runner::BackendSettings backend{context.settings.gameId, kUnreachableTracker, ""};
    if (!session->Start(options, context.settings, backend, play, error) && error.empty())
      error = "the game did not start";
  }
  ~WholeGame() {
    if (session) session->End(&clock);
    world.SendApplicationQuit();
    session.reset();
  }

  void Frame() {
    clock.Advance(kFrame);
    session->Step();
  }
  [[nodiscard]] runner::GamePlay& play() { return session->play(); }
  [[nodiscard]] bool OnLargest() {
    const auto& records = play().records();
    return !records.empty() && records.back().levelTemplate == largestTemplate;
  }
  [[nodiscard]] bool RacingLargest() {
    AutoplayRun* run = play().run();
    return run != nullptr && run->RaceStarted() && !run->Done() && OnLargest();
  }
  // Frames until `done` holds; false (with `error`) when the game is stuck or `limit` simulated
  // seconds pass first.
  template <class Done>
  bool FramesUntil(Done done, double limit = kLevelLimitSeconds * 6) {
    const double until = world.time().UnscaledTime() + limit;
    while (!done()) {
      if (play().Stuck()) {
        error = "a level is stuck at its time-out";
        return false;
      }
      if (world.time().UnscaledTime() > until) {
        error = "nothing happened within " + std::to_string(static_cast<int>(limit)) + " simulated seconds";
        return false;
      }
      Frame();
    }
    return true;
  }
};

std::unique_ptr<WholeGame> g_game;

WholeGame* TheGame(benchmark::State& state) {
  if (!g_context->error.empty()) {
    state.SkipWithError(g_context->error.c_str());
    return nullptr;
  }
  if (!g_game) g_game = std::make_unique<WholeGame>(*g_context);
  if (!g_game->error.empty()) {
    state.SkipWithError(g_game->error.c_str());
    return nullptr;
  }
  return g_game.get();
}

// ---- The track alone: the largest level played by the bot in a world of its own.

struct TrackSession {
  engine::ManualClock clock;
  engine::ScopedProcessClock processClock{clock};
  std::unique_ptr<engine::World> world;
  std::unique_ptr<AutoplayRun> run;

  bool Begin(const std::string& level, std::string& error) {
    run.reset();
    world = std::make_unique<engine::World>(clock);
    engine::AddPlatformModules(*world);
    engine::Random::InitState(kSeed);
    AutoplayRunSettings settings;
    settings.level = level;
    settings.bot.seed = kSeed;
    run = std::make_unique<AutoplayRun>(*world, settings);
    return run->Start(error);
  }
  void Frame() {
    clock.Advance(kFrame);
    run->Step();
  }
  ~TrackSession() {
    run.reset();
    world.reset();
  }
};

bool TrackMayRun(benchmark::State& state) {
  if (!g_context->error.empty()) {
    state.SkipWithError(g_context->error.c_str());
    return false;
  }
  if (g_game) {
    state.SkipWithError("the track alone runs before the whole game is made");
    return false;
  }
  return true;
}

// A frame of the largest level's race.
void BM_TrackFrame(benchmark::State& state) {
  if (!TrackMayRun(state)) return;
  TrackSession session;
  const auto toRace = [&] {
    std::string error;
    if (!session.Begin(g_context->largest, error)) return false;
    for (int i = 0; i < 600 && !session.run->RaceStarted(); ++i) session.Frame();
    return session.run->RaceStarted();
  };
  bool racing = toRace();
  for (auto _ : state) {
    if (!racing || session.run->Done()) {
      state.PauseTiming();
      racing = toRace();
      state.ResumeTiming();
      if (!racing) {
        state.SkipWithError("the race did not start");
        return;
      }
    }
    session.Frame();
  }
  state.SetLabel(g_context->largest);
}
BENCHMARK(BM_TrackFrame)->Unit(benchmark::kMicrosecond);

// The largest level from its start to its end; the counter is simulated seconds per wall second.
void BM_TrackLevel(benchmark::State& state) {
  if (!TrackMayRun(state)) return;
  double simulated = 0;
  double wall = 0;
  for (auto _ : state) {
    TrackSession session;
    std::string error;
    if (!session.Begin(g_context->largest, error)) {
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
  state.SetLabel(g_context->largest);
}
BENCHMARK(BM_TrackLevel)->Unit(benchmark::kMillisecond);

// ---- The whole game.

// Memory after the levels; one iteration plays them all from a fresh install.
void BM_WholeGameLevels(benchmark::State& state) {
  WholeGame* game = TheGame(state);
  if (game == nullptr) return;
  double rssFrom = -1;
  double rss = -1;
  double heapFrom = -1;
  double heap = -1;
  double seconds = 0;
  for (auto _ : state) {
    const auto began = std::chrono::steady_clock::now();
    const int start = game->play().levelsEnded();
    for (int target = start + 1; target <= start + g_memoryLevels; ++target) {
      if (!game->FramesUntil([&] { return game->play().levelsEnded() >= target; }, kLevelLimitSeconds)) {
        state.SkipWithError(("level " + std::to_string(target) + ": " + game->error).c_str());
        return;
      }
      const int played = target - start;
      if (played == kGrowthFromLevel) {
        rssFrom = ResidentMb();
        heapFrom = HeapInUseMb();
      }
      if (played % 100 == 0) g_trend.push_back({played, ResidentMb(), HeapInUseMb()});
    }
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    rss = ResidentMb();
    heap = HeapInUseMb();
  }
  state.counters["levels"] = g_memoryLevels;
  state.counters["won"] = game->play().levelsWon();
  state.counters["rss_mb"] = rss;
  state.counters["rss_growth_mb"] = rssFrom >= 0 ? rss - rssFrom : -1;
  state.counters["peak_rss_mb"] = PeakResidentMb();
  state.counters["heap_mb"] = heap;
  state.counters["heap_growth_mb"] = heapFrom >= 0 ? heap - heapFrom : -1;
  state.counters["seconds"] = seconds;
}
BENCHMARK(BM_WholeGameLevels)->Iterations(1)->Unit(benchmark::kSecond);

// A frame of the whole game while the largest level is raced; the frames between races (other
// levels, panels, ads, transitions) are played untimed.
void BM_WholeGameFrame(benchmark::State& state) {
  WholeGame* game = TheGame(state);
  if (game == nullptr) return;
  for (auto _ : state) {
    if (!game->FramesUntil([&] { return game->RacingLargest(); })) {
      state.SkipWithError(game->error.c_str());
      return;
    }
    const auto began = std::chrono::steady_clock::now();
    game->Frame();
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count());
  }
  state.SetLabel(g_context->largest);
}
BENCHMARK(BM_WholeGameFrame)->UseManualTime()->Unit(benchmark::kMicrosecond);

// One attempt at the largest level, from its start to the next attempt's start: the race, the
// game-over panel with its claim, the ads and the transition.
void BM_WholeGameLevel(benchmark::State& state) {
  WholeGame* game = TheGame(state);
  if (game == nullptr) return;
  double simulated = 0;
  double wall = 0;
  for (auto _ : state) {
    // Up to the start of an attempt at the largest level.
    int attempts = game->play().levelsStarted();
    if (!game->FramesUntil([&] {
          if (game->play().levelsStarted() == attempts) return false;
          attempts = game->play().levelsStarted();
          return game->OnLargest();
        })) {
      state.SkipWithError(game->error.c_str());
      return;
    }
    const double simBegan = game->world.time().UnscaledTime();
    const auto began = std::chrono::steady_clock::now();
    if (!game->FramesUntil([&] { return game->play().levelsStarted() > attempts; }, kLevelLimitSeconds)) {
      state.SkipWithError(game->error.c_str());
      return;
    }
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    state.SetIterationTime(took);
    wall += took;
    simulated += game->world.time().UnscaledTime() - simBegan;
  }
  state.counters["speedup"] = wall > 0 ? simulated / wall : 0;
  state.counters["sim_seconds"] = simulated / static_cast<double>(state.iterations());
  state.SetLabel(g_context->largest);
}
BENCHMARK(BM_WholeGameLevel)->UseManualTime()->Unit(benchmark::kMillisecond);

// Takes our own flags out of argv before Google Benchmark sees them.
void TakeOwnFlags(int& argc, char** argv) {
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--levels") == 0 && i + 1 < argc) {
      g_memoryLevels = std::max(kGrowthFromLevel + 1, std::atoi(argv[++i]));
      continue;
    }
    argv[kept++] = argv[i];
  }
  argc = kept;
}

}  // namespace

int main(int argc, char** argv) {
  TakeOwnFlags(argc, argv);
  engine::UseFrameHeapSettings();  // as the program does
  // The game's log lines (an ad on screen, a tutorial already finished) are not the table's.
  engine::Log::SetConsoleEnabled(false);
  Context context;
  g_context = &context;
  const std::string levels = g_memoryLevels == 1000 ? "" : "_" + std::to_string(g_memoryLevels) + "_levels";
  const int code = bench::Main(argc, argv, [&levels](const bench::Results& r) {
    for (const MemoryPoint& p : g_trend)
      std::printf("after %4d levels: resident %.2f MB, heap in use %.2f MB\n", p.levels, p.residentMb, p.heapMb);
    if (r.Has("BM_WholeGameLevels/iterations:1")) {
      const std::string name = "BM_WholeGameLevels/iterations:1";
      const double rss = r.Counter(name, "rss_mb");
      const double growth = r.Counter(name, "rss_growth_mb");
      bench::Figure(("runner_rss_mb" + levels).c_str(), rss, "MB");
      bench::Figure(("runner_rss_vs_target" + levels).c_str(), rss / 40.0, "x");
      bench::Figure(("runner_rss_growth_mb" + levels).c_str(), growth, "MB");
      bench::Figure(("runner_rss_growth_vs_target" + levels).c_str(), growth / 1.0, "x");
      bench::Figure(("runner_peak_rss_mb" + levels).c_str(), r.Counter(name, "peak_rss_mb"), "MB");
      bench::Figure(("runner_heap_in_use_mb" + levels).c_str(), r.Counter(name, "heap_mb"), "MB");
      bench::Figure(("runner_heap_growth_mb" + levels).c_str(), r.Counter(name, "heap_growth_mb"), "MB");
      bench::Figure(("runner_levels_wall_s" + levels).c_str(), r.Counter(name, "seconds"), "s");
    }
    const bool frames = r.Has("BM_WholeGameFrame/manual_time") && r.Has("BM_TrackFrame");
    if (r.Has("BM_WholeGameFrame/manual_time")) {
      const double whole = r.Nanos("BM_WholeGameFrame/manual_time") / 1000.0;
      bench::Figure("game_frame_whole_us", whole, "us");
      bench::Figure("game_frame_whole_vs_target", whole / 50.0, "x");
    }
    if (r.Has("BM_TrackFrame")) bench::Figure("game_frame_track_us", r.Nanos("BM_TrackFrame") / 1000.0, "us");
    if (frames)
      bench::Figure("game_frame_whole_vs_track", r.Nanos("BM_WholeGameFrame/manual_time") / r.Nanos("BM_TrackFrame"),
                    "x");
    if (r.Has("BM_WholeGameLevel/manual_time")) {
      const double whole = r.Counter("BM_WholeGameLevel/manual_time", "speedup");
      bench::Figure("level_sim_whole_speedup", whole, "x");
      bench::Figure("level_sim_whole_speedup_vs_target", whole / 1000.0, "x");
    }
    if (r.Has("BM_TrackLevel")) bench::Figure("level_sim_track_speedup", r.Counter("BM_TrackLevel", "speedup"), "x");
    if (r.Has("BM_WholeGameLevel/manual_time") && r.Has("BM_TrackLevel"))
      bench::Figure("level_sim_whole_vs_track",
                    r.Counter("BM_WholeGameLevel/manual_time", "speedup") / r.Counter("BM_TrackLevel", "speedup"), "x");
  });
  g_game.reset();
  g_context = nullptr;
  engine::PlayerPrefs::Close();
  return code;
}
