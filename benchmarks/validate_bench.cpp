// The level validation's speed (runner --validate-levels): the whole level list of data/settings.json
// played by the bot, 100 runs per level for each of the opponent IQs 0, 50, 80 and 100 at bot
// error rate 0, by worker processes as the program forks them.
//
// - validate_speedup_per_core: simulated seconds (frames of 1/60 s) per second of wall time per
//   worker, with a worker on every core this process may use.
// - validate_scaling: that speed of all the workers together over the speed of one worker times
//   the number of workers; 1 is perfect.
// - validate_speedup_per_cpu_s and validate_cpu_scaling: the same per second of CPU time the
//   workers had, which other programs on a shared machine do not take away. Each figure line says
//   the machine's load before the pass: the wall-time figures mean something only on a machine
//   with its cores free.
//
// Both are measured in this one run of the program, all workers first. So that the program stays
// within about a minute on a machine with few cores or with a long level list, a short first
// pass (one worker, one run per level and IQ) prices a run, and either pass plays fewer runs per
// level and IQ when 100 would take it more than about 25 s: a speed is a rate, measured on the
// same mix of levels and IQs. `--runs N` (taken out before Google Benchmark reads the flags) sets
// the runs per level and IQ of both passes instead. The figure lines say what was played.

#include <sys/resource.h>
#include <sys/time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "apps/runner/headless_game.h"
#include "apps/runner/level_validation_plan.h"
#include "apps/runner/level_validation_pool.h"
#include "apps/runner/level_validation_run.h"
#include "apps/runner/runner_settings.h"
#include "apps/runner/scoped_templates.h"
#include "benchmarks/figures.h"
#include "platform/core/log.h"
#include "platform/device/headless_backend.h"
#include "platform/device/platform_backend.h"

namespace {

constexpr double kFrame = 1.0 / 60.0;
constexpr std::uint32_t kSeed = 11;
constexpr double kPassBudgetSeconds = 25;
const std::vector<int> kIqs{0, 50, 80, 100};

int g_runs = 100;
bool g_runsGiven = false;

struct Context {
  std::string settingsPath = std::string(RUNNER_DATA_DIR) + "/settings.json";
  std::unique_ptr<runner::ScopedTemplates> templates;
  std::vector<std::string> levels;
  std::vector<std::vector<std::string>> areas;
  std::string error;

  Context() {
    engine::InstallPlatformBackend(engine::HeadlessBackend());
    templates = std::make_unique<runner::ScopedTemplates>(runner::TemplateFolderOf(settingsPath));
    const auto settings = runner::LoadRunnerSettings(settingsPath, error);
    if (!settings) return;
    levels = settings->levelList;
    areas.resize(levels.size());
    for (std::size_t i = 0; i < levels.size(); ++i)
      if (!runner::ListLevelAreas(levels[i], areas[i], error)) return;
  }
};

Context* g_context = nullptr;

// What a pass played, for the figures.
struct Pass {
  int workers = 0;
  int runsPerCell = 0;
  std::size_t runs = 0;
  double simulated = 0;  // seconds
  double wall = 0;       // seconds
  double cpu = 0;        // seconds the workers ran on a core (user and system)
  double load = -1;      // the machine's load average over the last minute, before the pass
  [[nodiscard]] double Speed() const { return wall > 0 ? simulated / wall : 0; }
  [[nodiscard]] double SpeedPerCpuSecond() const { return cpu > 0 ? simulated / cpu : 0; }
};
Pass g_all;
Pass g_one;
double g_secondsPerRun = 0;  // of one worker, from the pricing pass

// CPU seconds of the reaped worker processes so far.
double ChildrenCpuSeconds() {
  rusage usage{};
  if (::getrusage(RUSAGE_CHILDREN, &usage) != 0) return 0;
  const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double LoadAverage() {
  double load = -1;
  if (FILE* file = std::fopen("/proc/loadavg", "r")) {
    if (std::fscanf(file, "%lf", &load) != 1) load = -1;
    std::fclose(file);
  }
  return load;
}

bool PlayPass(int workers, int runsPerCell, Pass& pass, std::string& error) {
  const runner::ValidationPlan plan(g_context->levels, kIqs, {0}, runsPerCell, kSeed);
  runner::PoolSettings settings;
  settings.jobs = workers;
  pass.load = LoadAverage();
  const double cpuBefore = ChildrenCpuSeconds();
  const auto began = std::chrono::steady_clock::now();
  const runner::PoolResult result = runner::PlayValidationRuns(plan, g_context->areas, settings);
  pass.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  pass.cpu = ChildrenCpuSeconds() - cpuBefore;
  pass.workers = runner::WorkerCount(workers, plan.RunCount());
  pass.runsPerCell = runsPerCell;
  pass.runs = plan.RunCount();
  pass.simulated = 0;
  for (const auto& outcome : result.outcomes)
    if (outcome) pass.simulated += static_cast<double>(outcome->frames) * kFrame;
  if (!result.errors.empty()) {
    error = result.errors.front();
    return false;
  }
  return true;
}

void Report(benchmark::State& state, const Pass& pass) {
  state.SetIterationTime(pass.wall);
  state.counters["workers"] = pass.workers;
  state.counters["runs"] = static_cast<double>(pass.runs);
  state.counters["sim_s"] = pass.simulated;
  state.counters["speedup_per_worker"] = pass.Speed() / pass.workers;
  state.counters["speedup_per_cpu_s"] = pass.SpeedPerCpuSecond();
}

// Runs per level and IQ for a pass of `workers` within the budget, from the price of a run.
int RunsWithinBudget(int workers) {
  if (g_runsGiven || g_secondsPerRun <= 0) return g_runs;
  const double cells = static_cast<double>(g_context->levels.size() * kIqs.size());
  const double affordable = kPassBudgetSeconds * workers / (g_secondsPerRun * cells);
  return std::clamp(static_cast<int>(affordable), 1, g_runs);
}

void BM_ValidateAllWorkers(benchmark::State& state) {
  if (!g_context->error.empty()) {
    state.SkipWithError(g_context->error.c_str());
    return;
  }
  if (!g_runsGiven) {
    Pass price;
    std::string error;
    if (!PlayPass(1, 1, price, error)) {
      state.SkipWithError(error.c_str());
      return;
    }
    g_secondsPerRun = price.wall / static_cast<double>(price.runs);
  }
  const int runs = RunsWithinBudget(runner::WorkerCount(0, g_context->levels.size() * kIqs.size() * 100));
  for (auto _ : state) {
    std::string error;
    if (!PlayPass(0, runs, g_all, error)) {
      state.SkipWithError(error.c_str());
      return;
    }
    Report(state, g_all);
  }
}
BENCHMARK(BM_ValidateAllWorkers)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

void BM_ValidateOneWorker(benchmark::State& state) {
  if (!g_context->error.empty() || g_all.runs == 0) {
    state.SkipWithError(g_context->error.empty() ? "the all-workers pass did not run" : g_context->error.c_str());
    return;
  }
  const int runs = RunsWithinBudget(1);
  for (auto _ : state) {
    std::string error;
    if (!PlayPass(1, runs, g_one, error)) {
      state.SkipWithError(error.c_str());
      return;
    }
    Report(state, g_one);
  }
}
BENCHMARK(BM_ValidateOneWorker)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

std::string What(const Pass& pass) {
  char text[256];
  std::snprintf(text, sizeof text,
                "%zu runs: %zu levels x %zu IQs x %d, error rate 0, %d worker(s), %.0f simulated s in %.1f s, "
                "load %.1f before",
                pass.runs, g_context->levels.size(), kIqs.size(), pass.runsPerCell, pass.workers, pass.simulated,
                pass.wall, pass.load);
  return text;
}

// A figure line as bench::Figure writes it, with what was played after it.
void FigureOf(const char* name, double value, const std::string& what) {
  std::printf("figure %s %.4g x (%s)\n", name, value, what.c_str());
}

// `--runs N` out of the arguments, before Google Benchmark sees them.
void TakeRunsFlag(int& argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--runs") != 0 || i + 1 >= argc) continue;
    g_runs = std::max(1, std::atoi(argv[i + 1]));
    g_runsGiven = true;
    for (int j = i; j + 2 <= argc; ++j) argv[j] = argv[j + 2];
    argc -= 2;
    return;
  }
}

}  // namespace

int main(int argc, char** argv) {
  TakeRunsFlag(argc, argv);
  // The runs' log lines are muted in the workers; the parent's (making each level once) too.
  engine::Log::SetConsoleEnabled(false);
  Context context;
  g_context = &context;
  return bench::Main(argc, argv, [](const bench::Results&) {
    if (g_all.runs > 0) {
      const double perCore = g_all.Speed() / g_all.workers;
      FigureOf("validate_speedup_per_core", perCore, What(g_all));
      bench::Figure("validate_speedup_per_core_vs_target", perCore / 1000.0, "x");
    }
    if (g_all.runs > 0 && g_one.runs > 0) {
      const double scaling = g_all.Speed() / (g_one.Speed() * g_all.workers);
      FigureOf("validate_scaling", scaling, What(g_all) + "; against " + What(g_one));
      bench::Figure("validate_scaling_vs_target", scaling / 0.8, "x");
      // Per second a worker had a core: what the workers cost each other (caches, memory, clock
      // speed), without the time a busy machine gave to other programs.
      bench::Figure("validate_speedup_per_cpu_s", g_all.SpeedPerCpuSecond(), "x");
      bench::Figure("validate_cpu_scaling", g_all.SpeedPerCpuSecond() / g_one.SpeedPerCpuSecond(), "x");
    }
  });
}
