#pragma once
// ValidationPlan: what `runner --validate-levels` plays. Every level of the list is played `runs`
// times for each opponent IQ and each bot error rate; a (level, IQ, rate) is a cell, and runs are
// numbered cell by cell: level by level, within a level IQ by IQ, within an IQ rate by rate.
// Each run has seeds of its own, a hash of the base seed, the level's index in the list, the IQ,
// the rate and the run's number within its cell, so what a run plays never depends on which
// worker plays it, nor on what that worker played before. IQs and rates enter the hash by value:
// adding one to a list leaves the other cells' runs as they were.
//
//   const runner::ValidationPlan plan({"Meadow", "Quarry"}, {0, 100}, {0, 0.3}, 20, 1);
//   for (std::size_t i = 0; i < plan.RunCount(); ++i) {
//     const runner::ValidationRun run = plan.Run(i);  // run.level, run.iq, run.errorRate, run.gameSeed...
//   }

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace runner {

struct ValidationRun {
  std::size_t index = 0;  // in the whole plan
  std::size_t cell = 0;   // the (level, IQ, rate) it belongs to
  std::size_t level = 0;  // index in the level list
  std::size_t iqIndex = 0;
  std::size_t rateIndex = 0;
  int run = 0;  // within its cell, from 0
  int iq = 0;
  double errorRate = 0;
  std::uint32_t gameSeed = 0;  // the game's process-wide random source
  std::uint32_t botSeed = 0;   // the bot's own generator
};

class ValidationPlan {
 public:
  ValidationPlan(std::vector<std::string> levels, std::vector<int> iqs, std::vector<double> errorRates, int runs,
                 std::uint32_t seed);

  [[nodiscard]] const std::vector<std::string>& levels() const { return levels_; }
  [[nodiscard]] const std::vector<int>& iqs() const { return iqs_; }
  [[nodiscard]] const std::vector<double>& errorRates() const { return errorRates_; }
  [[nodiscard]] int runsPerCell() const { return runs_; }
  [[nodiscard]] std::uint32_t seed() const { return seed_; }

  [[nodiscard]] std::size_t CellCount() const { return levels_.size() * iqs_.size() * errorRates_.size(); }
  [[nodiscard]] std::size_t RunCount() const { return CellCount() * static_cast<std::size_t>(runs_); }
  [[nodiscard]] std::size_t CellOf(std::size_t level, std::size_t iqIndex, std::size_t rateIndex) const {
    return (level * iqs_.size() + iqIndex) * errorRates_.size() + rateIndex;
  }
  // The run at `index` (below RunCount()).
  [[nodiscard]] ValidationRun Run(std::size_t index) const;

  struct Seeds {
    std::uint32_t game = 0;
    std::uint32_t bot = 0;
  };
  [[nodiscard]] static Seeds SeedsOf(std::uint32_t seed, std::size_t level, int iq, double errorRate, int run);

 private:
  std::vector<std::string> levels_;
  std::vector<int> iqs_;
  std::vector<double> errorRates_;
  int runs_ = 1;
  std::uint32_t seed_ = 0;
};

// A number as short as it can be written and read back the same ("0.1", "1", "0.25").
[[nodiscard]] std::string ShortNumber(double value);

}  // namespace runner
