/*
 * Turns a run's index into its level, IQ, rate and seeds by arithmetic alone. No list of runs is
 * stored, so any process holding the same plan gets the same run for an index.
 */
#include "apps/runner/level_validation_plan.h"

#include <bit>
#include <charconv>
#include <utility>

namespace runner {
namespace {

// The finalizer of SplitMix64: every input bit reaches every output bit.
std::uint64_t Mix(std::uint64_t x) {
  x += 0x9E3779B97F4A7C15ULL;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
  return x ^ (x >> 31);
}

}  // namespace

ValidationPlan::ValidationPlan(std::vector<std::string> levels, std::vector<int> iqs, std::vector<double> errorRates,
                               int runs, std::uint32_t seed)
    : levels_(std::move(levels)),
      iqs_(std::move(iqs)),
      errorRates_(std::move(errorRates)),
      runs_(runs < 1 ? 1 : runs),
      seed_(seed) {}

// Undoes the numbering of CellOf. With 3 IQs, 2 rates and 20 runs, index 170 is run 10 of cell 8:
// rate 0, IQ 4 % 3 = 1, level 8 / 6 = 1. An index past the end is not caught here.
ValidationRun ValidationPlan::Run(std::size_t index) const {
  ValidationRun r;
  r.index = index;
  const auto runs = static_cast<std::size_t>(runs_);
  r.cell = index / runs;
  r.run = static_cast<int>(index % runs);
  r.rateIndex = r.cell % errorRates_.size();
  r.iqIndex = (r.cell / errorRates_.size()) % iqs_.size();
  r.level = r.cell / (errorRates_.size() * iqs_.size());
  r.iq = iqs_[r.iqIndex];
  r.errorRate = errorRates_[r.rateIndex];
  const Seeds seeds = SeedsOf(seed_, r.level, r.iq, r.errorRate, r.run);
  r.gameSeed = seeds.game;
  r.botSeed = seeds.bot;
  return r;
}

ValidationPlan::Seeds ValidationPlan::SeedsOf(std::uint32_t seed, std::size_t level, int iq, double errorRate,
                                              int run) {
  std::uint64_t h = Mix(seed);
  h = Mix(h ^ static_cast<std::uint64_t>(level));
  h = Mix(h ^ static_cast<std::uint64_t>(iq));
  // Adding 0.0 turns -0.0 into 0.0; the two are equal but differ in bits, and would hash apart.
  h = Mix(h ^ std::bit_cast<std::uint64_t>(errorRate + 0.0));
  h = Mix(h ^ static_cast<std::uint64_t>(run));
  // One hash gives both seeds: the low half and the high half.
  return Seeds{static_cast<std::uint32_t>(h), static_cast<std::uint32_t>(h >> 32)};
}

std::string ShortNumber(double value) {
  char text[32];
  const auto [end, ec] = std::to_chars(text, text + sizeof text, value + 0.0);
  return ec == std::errc() ? std::string(text, end) : std::string("?");
}

}  // namespace runner
