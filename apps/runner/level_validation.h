#pragma once
// runner --validate-levels: every level of the settings file's list played headless by the bot,
// as fast as the machine goes, `--runs` times for each opponent IQ and each bot error rate, by
// worker processes on all cores (level_validation_pool.h). stdout gets a table per level
// (level_validation_report.h); the folder `--out` (default: validation in the data folder) gets
// validation.csv and win_rate.svg; stderr the progress and what went wrong. The same seed (default
// 1) gives the same table and CSV byte for byte, whatever the number of workers.
//
// No tracking client, window, preference file or log writer is made: the process stays on one
// thread until the workers are forked.
//
//   return runner::RunLevelValidation(options, std::cout, std::cerr);
//
// Exit codes: 0 every run ended; 1 a worker died (its unended runs are named by level), a run was
// still going at the time-out, or the files could not be written; 2 the settings file or a level
// does not load (a line names the file).

#include <cstddef>
#include <ostream>

#include "apps/runner/options.h"

namespace runner {

inline constexpr int kValidationDone = 0;
inline constexpr int kValidationIncomplete = 1;
inline constexpr int kValidationUnplayable = 2;
// The most runs one validation plays (levels x IQs x error rates x runs); more is refused (exit 2).
inline constexpr std::size_t kMaxValidationRuns = 200000;

// For the tests only: the worker that plays the run of this index (in the plan's numbering)
// kills itself in the middle of it.
inline constexpr const char* kKillRunVariable = "RUNNER_VALIDATION_TEST_KILL_RUN";

int RunLevelValidation(const Options& options, std::ostream& out, std::ostream& err);

}  // namespace runner
