#pragma once
// PlayValidationRuns: the runs of a validation plan played by worker processes, all cores busy.
//
// The game's broadcast events and its random source are process-wide, so two worlds must never
// play in threads of one process: the workers are processes, forked by the caller's process
// while it has a single thread. They share an anonymous mapping: a counter from which each takes
// the next run to play, and an array of fixed-size result records, one per run, that each fills
// in for the runs it plays. Each run ended writes a byte into a pipe, which the caller's process
// (the parent) reads to draw the progress; once every worker has closed the pipe (ended or died)
// the parent reaps them and reads the records. A worker that dies leaves the run it was playing
// unended, and its death is reported; it never makes the parent wait for ever.
//
//   runner::PoolSettings settings;
//   settings.jobs = 4;
//   settings.progress = [&](std::size_t done, std::size_t total) { bar.Update(done); };
//   const runner::PoolResult result = runner::PlayValidationRuns(plan, areas, settings);
//   if (!result.errors.empty()) ...

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "apps/runner/level_validation_plan.h"
#include "apps/runner/level_validation_run.h"

namespace runner {

struct PoolSettings {
  int jobs = 1;                 // at most one per run
  double timeoutSeconds = 300;  // game seconds a run may last
  // Called in the parent at each run ended, and a few times a second in between.
  std::function<void(std::size_t done, std::size_t total)> progress;
  // For the tests of a worker's death: the worker that plays this run kills itself in its middle.
  std::optional<std::size_t> killAtRun;
};

struct PoolResult {
  // By run index; empty for a run that did not end (its worker died before it was done).
  std::vector<std::optional<ValidationOutcome>> outcomes;
  // A line for each worker that died or could not be started, naming the run it was playing.
  std::vector<std::string> errors;
  // The levels (indices into the plan's list) with runs that did not end.
  std::vector<std::size_t> unendedLevels;
};

// The workers to fork: `asked` (or one per core this process may use, when 0), at most `runs`.
[[nodiscard]] int WorkerCount(int asked, std::size_t runs);

// Must be called while the process has a single thread. `areas` holds each level's area list
// (ListLevelAreas), by the plan's level index.
PoolResult PlayValidationRuns(const ValidationPlan& plan, const std::vector<std::vector<std::string>>& areas,
                              const PoolSettings& settings);

}  // namespace runner
