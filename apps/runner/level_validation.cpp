/*
 * Carries a validation from the settings file to an exit code. Everything that can refuse it is
 * checked first: the level list, the loading of each level, the output folder, the thread count
 * and the size of the plan. Only then does the pool fork its workers and play the runs. Their
 * outcomes are summed into a report, which becomes the table, the CSV and the drawing, and are
 * then gone through once more to name the levels where something went wrong.
 */
#include "apps/runner/level_validation.h"

#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include "apps/runner/headless_game.h"
#include "apps/runner/level_validation_plan.h"
#include "apps/runner/level_validation_pool.h"
#include "apps/runner/level_validation_progress.h"
#include "apps/runner/level_validation_report.h"
#include "apps/runner/level_validation_run.h"
#include "apps/runner/runner_settings.h"
#include "apps/runner/scoped_templates.h"

namespace runner {
namespace {

// Fixed, so that two validations without a seed option play the same runs.
constexpr std::uint32_t kDefaultSeed = 1;

// Threads of this process now, from the kernel's status; 0 when unreadable.
int ThreadCount() {
  // The line looked for is the label "Threads:", white space and a number. The label is 8
  // characters long, and atoi skips the white space after it.
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("Threads:", 0) == 0) return std::atoi(line.c_str() + 8);
  return 0;
}

// The index of the run whose worker kills itself, or nothing when the variable is unset, empty or
// not wholly a number: "12" gives 12, while "12x" and "-1" give nothing.
std::optional<std::size_t> KillRunFromEnvironment() {
  const char* text = std::getenv(kKillRunVariable);
  if (text == nullptr || *text == '\0') return std::nullopt;
  std::size_t run = 0;
  const char* end = text + std::strlen(text);
  const auto [ptr, ec] = std::from_chars(text, end, run);
  if (ec != std::errc() || ptr != end) return std::nullopt;
  return run;
}

// Replaces what the file held. The stream is closed before it is tested, so a failure to open, to
// write or to flush the last bytes is caught by the one check.
bool WriteFile(const std::filesystem::path& path, const std::string& text, std::string& error) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << text;
  file.close();
  if (!file) {
    error = "can't write " + path.string();
    return false;
  }
  return true;
}

// Taken from the steady clock, so changing the system's time doesn't disturb it; only the
// difference between two calls means anything.
double WallSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

int RunLevelValidation(const Options& options, std::ostream& out, std::ostream& err) {
  std::string error;
  const auto settings = LoadRunnerSettings(options.settingsPath, error);
  if (!settings) {
    err << "runner: " << error << "\n";
    return kValidationUnplayable;
  }
  if (settings->levelList.empty()) {
    err << "runner: the settings file " << options.settingsPath << " lists no levels\n";
    return kValidationUnplayable;
  }
  // Lives until the function returns, so it covers both the listing of areas and the forks, which
  // copy the process as it is at that moment.
  const ScopedTemplates templates(TemplateFolderOf(options.settingsPath));

  // Every level made once, before any run: one that does not load stops the validation, and the
  // lists of areas that the runs count failures by come from here.
  std::vector<std::vector<std::string>> areas(settings->levelList.size());
  // The loop goes on after a failure, so one attempt names every level that doesn't load.
  bool unplayable = false;
  for (std::size_t level = 0; level < settings->levelList.size(); ++level) {
    if (!ListLevelAreas(settings->levelList[level], areas[level], error)) {
      err << "runner: level '" << settings->levelList[level] << "' of " << options.settingsPath
          << " can't be played: " << error << "\n";
      unplayable = true;
    }
  }
  if (unplayable) return kValidationUnplayable;

  const std::filesystem::path folder = options.validationOut.empty()
                                           ? std::filesystem::path(options.dataDir) / "validation"
                                           : std::filesystem::path(options.validationOut);
  std::error_code ec;
  // A folder that already exists is no error. It is made before the runs so that an unusable path
  // is found now, not after all the playing.
  std::filesystem::create_directories(folder, ec);
  if (ec) {
    err << "runner: can't use the folder " << folder.string() << " for the validation's files: " << ec.message()
        << "\n";
    return kValidationIncomplete;
  }

  // A forked child has only the thread that forked it: whatever another thread held (a lock, a
  // half-written structure) would stay held in every worker.
  if (const int threads = ThreadCount(); threads > 1) {
    err << "runner: the validation's workers must be forked while the process has one thread, and it has " << threads
        << "\n";
    return kValidationIncomplete;
  }

  // Building the plan only stores the lists; the runs are worked out on demand. For example, 5
  // levels, 3 IQs, 4 rates and 20 runs make 60 cells and 1200 runs.
  const ValidationPlan plan(settings->levelList, options.validationIqs, options.validationErrorRates,
                            options.validationRuns, options.seed.value_or(kDefaultSeed));
  // Each run has a record in memory shared with the workers: a plan beyond any designer's patience
  // is refused before anything is made for it.
  if (plan.RunCount() > kMaxValidationRuns) {
    err << "runner: " << plan.RunCount() << " runs (" << plan.levels().size() << " level(s) x "
        << options.validationIqs.size() << " IQ(s) x " << options.validationErrorRates.size() << " error rate(s) x "
        << options.validationRuns << ") are more than the " << kMaxValidationRuns
        << " one validation plays; ask for fewer runs, IQs or rates\n";
    return kValidationUnplayable;
  }
  PoolSettings pool;
  // The count is settled here so that the line below can print it; it never exceeds the number of
  // runs, unless there are none.
  pool.jobs = WorkerCount(options.validationJobs, plan.RunCount());
  pool.timeoutSeconds = options.levelTimeoutSeconds;
  pool.killAtRun = KillRunFromEnvironment();
  err << "runner: validating " << plan.levels().size() << " level(s): " << plan.RunCount() << " runs on " << pool.jobs
      << " worker(s)" << std::endl;
  ValidationProgress progress(err, ::isatty(STDERR_FILENO) != 0, plan.RunCount(), WallSeconds);
  // Holds progress by reference, which works because the pool calls it only while
  // PlayValidationRuns is running. The total is ignored, as the constructor already has it.
  pool.progress = [&progress](std::size_t done, std::size_t) { progress.Update(done); };
  const PoolResult played = PlayValidationRuns(plan, areas, pool);
  progress.Finish();

  const ValidationReport report = Summarize(plan, areas, played.outcomes);
  // The table is printed even when some runs have no outcome; the exit code and the lines on
  // stderr tell of those.
  out << FormatTable(plan, report) << std::flush;
  const std::filesystem::path csv = folder / "validation.csv";
  const std::filesystem::path svg = folder / "win_rate.svg";
  // Starts as done and only gets worse. The loop over unmade levels comes last, so its code 2
  // replaces a 1 set by any of the steps before it.
  int code = kValidationDone;
  // Stops at the first failure, so error names the file that failed, and the drawing is not tried
  // when the CSV could not be written.
  if (WriteFile(csv, FormatCsv(report), error) && WriteFile(svg, DrawWinRates(plan, report), error)) {
    err << "runner: wrote " << csv.string() << " and " << svg.string() << "\n";
  } else {
    err << "runner: " << error << "\n";
    code = kValidationIncomplete;
  }

  for (const std::string& line : played.errors) err << "runner: " << line << "\n";
  // What went wrong in the runs, level by level: unended runs (a worker died), levels a worker
  // could not make, runs still going at the time-out.
  std::map<std::size_t, int> unended;
  std::map<std::size_t, std::string> unmade;
  std::map<std::size_t, int> stuck;
  // A run falls into at most one group. The order of the tests matters: without an outcome there
  // is nothing to read, and a run that never started has not ended either.
  for (std::size_t index = 0; index < played.outcomes.size(); ++index) {
    const std::size_t level = plan.Run(index).level;
    const std::optional<ValidationOutcome>& outcome = played.outcomes[index];
    if (!outcome) {
      ++unended[level];
    } else if (!outcome->started) {
      // emplace keeps the first reason for a level, so twenty runs of a level that can't be made
      // give one line.
      unmade.emplace(level, outcome->error);
    } else if (!outcome->ended) {
      ++stuck[level];
    }
  }
  for (const auto& [level, count] : unended) {
    err << "runner: level '" << plan.levels()[level] << "': " << count << " run(s) did not end\n";
    code = kValidationIncomplete;
  }
  for (const auto& [level, count] : stuck) {
    // Prints 90 seconds as "90", where std::to_string would give "90.000000".
    err << "runner: level '" << plan.levels()[level] << "': " << count << " run(s) still going at the time-out of "
        << ShortNumber(options.levelTimeoutSeconds) << " s\n";
    code = kValidationIncomplete;
  }
  for (const auto& [level, why] : unmade) {
    err << "runner: level '" << plan.levels()[level] << "' can't be played: " << why << "\n";
    code = kValidationUnplayable;
  }
  return code;
}

}  // namespace runner
