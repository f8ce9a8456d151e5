#pragma once
// The report of a level validation, from the runs' outcomes: per level one row for each
// (opponent IQ, bot error rate) and one for all its runs, printed as a table, written as CSV
// (RFC 4180: CRLF line ends, a field with a comma, a quote or a line break quoted, quotes
// doubled) and drawn as an SVG picture of the player's win rate by level, one line per error
// rate (the mean over the IQs), so the difficulty curve shows at a glance.
//
//   const runner::ValidationReport report = runner::Summarize(plan, areas, pool.outcomes);
//   out << runner::FormatTable(plan, report);
//   csvFile << runner::FormatCsv(report);
//   svgFile << runner::DrawWinRates(plan, report);
//
// A row's median is the median of its runs' game times (from the tap that starts the race to
// the level's end; a stuck run counts its time-out), rounded to the millisecond. The area failed
// most is the one with the most failed entries of the player's in the row's runs (an area may be
// failed more than once in a run: a push-back tests it again); a tie goes to the area that comes
// first along the track. Runs that did not end (their worker died) are left out of every row.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "apps/runner/level_validation_plan.h"
#include "apps/runner/level_validation_run.h"

namespace runner {

struct ValidationRow {
  std::string level;
  bool all = false;  // the level's row over every IQ and rate
  int iq = 0;
  double errorRate = 0;
  int runs = 0;
  int won = 0;
  int opponentFinished = 0;
  int stuck = 0;  // still going at the time-out
  double medianSeconds = 0;
  std::string mostFailedArea;  // empty: the player failed nothing
  std::uint32_t mostFailedCount = 0;

  [[nodiscard]] double WinRate() const { return runs > 0 ? static_cast<double>(won) / runs : 0; }
  [[nodiscard]] double OpponentFinishRate() const {
    return runs > 0 ? static_cast<double>(opponentFinished) / runs : 0;
  }
};

struct ValidationReport {
  // Per level of the plan: its rows, IQ by IQ and within an IQ rate by rate, then its "all" row.
  std::vector<std::vector<ValidationRow>> levels;
};

// The name a row gives failures in areas the level's list does not name.
inline constexpr std::string_view kOtherArea = "(another area)";

[[nodiscard]] ValidationReport Summarize(const ValidationPlan& plan, const std::vector<std::vector<std::string>>& areas,
                                         const std::vector<std::optional<ValidationOutcome>>& outcomes);

[[nodiscard]] std::string FormatTable(const ValidationPlan& plan, const ValidationReport& report);
// One row per level x IQ x rate (not the "all" rows), after a header line.
[[nodiscard]] std::string FormatCsv(const ValidationReport& report);
[[nodiscard]] std::string DrawWinRates(const ValidationPlan& plan, const ValidationReport& report);

// A CSV field, quoted when it must be.
[[nodiscard]] std::string CsvField(std::string_view text);

}  // namespace runner
