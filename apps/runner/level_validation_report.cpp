/*
 * Condenses the outcomes of a plan's runs into rows, then renders those rows as text. Summarize
 * hands each outcome to two RowBuilders, one for its level, IQ and error rate and one for the
 * whole level, and each builder fills its row once its runs are in. A combination without runs
 * still gets a row, so positions within a level stay regular and DrawWinRates can find a row by
 * arithmetic. The three renderers change nothing in the report and can be called in any order.
 */
#include "apps/runner/level_validation_report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace runner {
namespace {

// printf into a string.
template <class... Args>
std::string Format(const char* format, Args... args) {
  // Output is cut at 511 characters. snprintf returns the length it wanted to write, hence the
  // min. Text of open length, such as level and area names or joined lists, is therefore appended
  // outside Format by the callers.
  char text[512];
  const int n = std::snprintf(text, sizeof text, format, args...);
  return n < 0 ? std::string() : std::string(text, std::min<std::size_t>(static_cast<std::size_t>(n), sizeof text - 1));
}

// Takes its own copy because it sorts, leaving the caller's values in their order. An even count
// averages the two middle values: 10, 20, 30 and 41 give 25. No values give 0, which the renderers
// hide by looking at the run count.
double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t mid = values.size() / 2;
  const double median = values.size() % 2 == 1 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
  return std::round(median * 1000) / 1000;
}

// Gathers a row's runs.
class RowBuilder {
 public:
  // One counter per area of the level's list, in the list's order; Fill must be given that same
  // list, as it turns a counter's index back into a name.
  explicit RowBuilder(std::size_t areas) : failed_(areas, 0) {}

  void Add(const ValidationOutcome& outcome) {
    // A run whose level could not be started counts nowhere, so it does not pull the win rate down
    // as a loss would.
    if (!outcome.started) return;
    ++runs_;
    won_ += outcome.won ? 1 : 0;
    opponent_ += outcome.opponentFinished ? 1 : 0;
    // A stuck run is still one of the runs, so it lowers the win rate unless it was won, and its
    // time goes into the median below.
    stuck_ += outcome.ended ? 0 : 1;
    seconds_.push_back(outcome.gameSeconds);
    // Bounded by both sizes, so an outcome with fewer counters than the level has areas adds what
    // it has.
    for (std::size_t i = 0; i < failed_.size() && i < outcome.failed.size(); ++i) failed_[i] += outcome.failed[i];
    elsewhere_ += outcome.failedElsewhere;
  }

  // Expects a fresh row, since the search for the highest count starts from the row's own
  // mostFailedCount of 0. The strict comparison keeps the earlier area on a tie: counts 2, 5, 5
  // name the second area. If no count is above 0 the name stays empty.
  void Fill(ValidationRow& row, const std::vector<std::string>& areas) const {
    row.runs = runs_;
    row.won = won_;
    row.opponentFinished = opponent_;
    row.stuck = stuck_;
    row.medianSeconds = Median(seconds_);
    for (std::size_t i = 0; i < failed_.size(); ++i) {
      if (failed_[i] > row.mostFailedCount) {
        row.mostFailedCount = failed_[i];
        row.mostFailedArea = areas[i];
      }
    }
    // Failures outside the list are compared last and must exceed the best named area, so a tie
    // goes to the area that has a name.
    if (elsewhere_ > row.mostFailedCount) {
      row.mostFailedCount = elsewhere_;
      row.mostFailedArea = std::string(kOtherArea);
    }
  }

 private:
  int runs_ = 0, won_ = 0, opponent_ = 0, stuck_ = 0;
  std::vector<double> seconds_;
  std::vector<std::uint32_t> failed_;
  std::uint32_t elsewhere_ = 0;
};

// A dash sets a row without runs apart from one whose runs were all lost, which reads 0.00.
std::string Rate(const ValidationRow& row, double rate) { return row.runs > 0 ? Format("%.2f", rate) : "-"; }

std::string FailedMost(const ValidationRow& row) {
  return row.mostFailedCount == 0 ? "-" : row.mostFailedArea + " (" + std::to_string(row.mostFailedCount) + ")";
}

// Works in one pass over the input, so the ampersand of an entity just written is not escaped
// again: "A<B" becomes "A&lt;B". Needed for level names, which go into the picture as XML text.
std::string Escape(std::string_view text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&apos;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string Join(const std::vector<std::string>& parts, const char* between) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) out += (i > 0 ? between : "") + parts[i];
  return out;
}

std::vector<std::string> IqTexts(const ValidationPlan& plan) {
  std::vector<std::string> out;
  for (const int iq : plan.iqs()) out.push_back(std::to_string(iq));
  return out;
}

std::vector<std::string> RateTexts(const ValidationPlan& plan) {
  std::vector<std::string> out;
  for (const double rate : plan.errorRates()) out.push_back(ShortNumber(rate));
  return out;
}

// Line colours, one per error rate in the order given (then again from the first).
constexpr const char* kColours[] = {"#2b6cb0", "#c53030", "#2f855a", "#d69e2e", "#6b46c1",
                                    "#319795", "#b83280", "#4a5568", "#dd6b20", "#718096"};

}  // namespace

// Expects areas to have an entry for each level of the plan, and outcomes to be in the plan's run
// order.
ValidationReport Summarize(const ValidationPlan& plan, const std::vector<std::vector<std::string>>& areas,
                           const std::vector<std::optional<ValidationOutcome>>& outcomes) {
  ValidationReport report;
  const std::size_t iqs = plan.iqs().size();
  const std::size_t rates = plan.errorRates().size();
  for (std::size_t level = 0; level < plan.levels().size(); ++level) {
    const std::vector<std::string>& names = areas[level];
    std::vector<ValidationRow> rows;
    RowBuilder all(names.size());
    for (std::size_t iq = 0; iq < iqs; ++iq) {
      for (std::size_t rate = 0; rate < rates; ++rate) {
        RowBuilder cell(names.size());
        // A cell's runs lie next to each other in the outcomes: with 5 runs per cell, cell 7 owns
        // indices 35 to 39.
        const std::size_t first = plan.CellOf(level, iq, rate) * static_cast<std::size_t>(plan.runsPerCell());
        for (int run = 0; run < plan.runsPerCell(); ++run) {
          const std::size_t index = first + static_cast<std::size_t>(run);
          // An empty entry, or an outcomes list shorter than the plan, just leaves the cell with
          // fewer runs.
          if (index >= outcomes.size() || !outcomes[index]) continue;
          cell.Add(*outcomes[index]);
          // The level's total is gathered from the runs themselves, because a median cannot be
          // worked out from the cells' medians.
          all.Add(*outcomes[index]);
        }
        ValidationRow row;
        row.level = plan.levels()[level];
        row.iq = plan.iqs()[iq];
        row.errorRate = plan.errorRates()[rate];
        cell.Fill(row, names);
        rows.push_back(std::move(row));
      }
    }
    // Appended after the cells, so that the row at iq * rates + rate is still the cell of that IQ
    // and rate.
    ValidationRow total;
    total.level = plan.levels()[level];
    total.all = true;
    all.Fill(total, names);
    rows.push_back(std::move(total));
    report.levels.push_back(std::move(rows));
  }
  return report;
}

std::string FormatTable(const ValidationPlan& plan, const ValidationReport& report) {
  std::string out = "Level validation: " + std::to_string(plan.levels().size()) + " level(s), opponent IQ " +
                    Join(IqTexts(plan), ", ") + ", bot error rate " + Join(RateTexts(plan), ", ") + ", " +
                    std::to_string(plan.runsPerCell()) + " run(s) each, seed " + std::to_string(plan.seed()) + "\n";
  out +=
      "won: the player's win rate; opp. finished: the share of runs the opponent reached the finish line or the\n"
      "wall finale; median s: game seconds from the tap to the end; stuck: runs still going at the time-out;\n"
      "failed most: the area the player failed most often (failed entries)\n";
  const char* header = "     IQ  errors   runs    won  opp. finished  median s  stuck  failed most\n";
  for (std::size_t level = 0; level < report.levels.size(); ++level) {
    out += "\nLevel " + std::to_string(level + 1) + ": " + plan.levels()[level] + " (Levels/Level_" +
           plan.levels()[level] + ")\n";
    out += header;
    for (const ValidationRow& row : report.levels[level]) {
      // The total row mixes IQs and error rates, so it says "all" and leaves the rate blank
      // instead of showing the row's default zeros.
      const std::string iq = row.all ? "all" : std::to_string(row.iq);
      const std::string rate = row.all ? "" : ShortNumber(row.errorRate);
      const std::string median = row.runs > 0 ? Format("%.2f", row.medianSeconds) : "-";
      // The widths here match the columns of the header string above, so the two must be changed
      // together. The failed area comes last, where its length cannot push another column out of
      // line.
      out += Format("  %5s  %6s  %5d  %5s  %13s  %8s  %5d  ", iq.c_str(), rate.c_str(), row.runs,
                    Rate(row, row.WinRate()).c_str(), Rate(row, row.OpponentFinishRate()).c_str(), median.c_str(),
                    row.stuck) +
             FailedMost(row) + "\n";
    }
  }
  return out;
}

// A field such as Wall, "big" comes out as "Wall, ""big""". Fields without a special character are
// returned as they are.
std::string CsvField(std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
  std::string out = "\"";
  for (const char c : text) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}

std::string FormatCsv(const ValidationReport& report) {
  std::string out =
      "level,iq,error_rate,runs,won,win_rate,opponent_finished,opponent_finish_rate,median_game_seconds,stuck,"
      "most_failed_area,most_failed_count\r\n";
  for (const auto& rows : report.levels) {
    for (const ValidationRow& row : rows) {
      // Leaving the totals out means that summing a column of counts over the file counts no run
      // twice.
      if (row.all) continue;
      // Without runs the two rates and the median are left empty, so a reader of the file does not
      // average in zeros that nobody played; the counts are still written as 0.
      const bool any = row.runs > 0;
      out += CsvField(row.level) + "," + std::to_string(row.iq) + "," + ShortNumber(row.errorRate) + "," +
             std::to_string(row.runs) + "," + std::to_string(row.won) + "," +
             (any ? Format("%.4f", row.WinRate()) : "") + "," + std::to_string(row.opponentFinished) + "," +
             (any ? Format("%.4f", row.OpponentFinishRate()) : "") + "," +
             (any ? Format("%.3f", row.medianSeconds) : "") + "," + std::to_string(row.stuck) + "," +
             CsvField(row.mostFailedArea) + "," + std::to_string(row.mostFailedCount) + "\r\n";
    }
  }
  return out;
}

// Builds the SVG from top to bottom in paint order, so the grid lies under the axes and the curves
// over both. Coordinates are picture units with y growing downwards. The report must come from the
// same plan, as rates, IQs and level names are looked up in the plan by the report's positions.
std::string DrawWinRates(const ValidationPlan& plan, const ValidationReport& report) {
  const std::size_t levels = report.levels.size();
  const std::size_t rates = plan.errorRates().size();
  // Up to four levels share the minimum width of 420; from the fifth on each adds 90, so five take
  // 450.
  const double plotWidth = std::max(420.0, 90.0 * static_cast<double>(levels));
  const double left = 80, top = 60, legendWidth = 190;
  const double right = left + plotWidth, bottom = top + 280;
  const double width = right + legendWidth, height = bottom + 100;
  const double pad = 30;  // between the axis and the first and last levels
  // Spreads the levels evenly between the pads: three levels in a plot from 80 to 500 land at 110,
  // 290 and 470. A single level is centred, which also avoids dividing by levels - 1 = 0.
  const auto xOf = [&](std::size_t level) {
    if (levels <= 1) return (left + right) / 2;
    return left + pad + (plotWidth - 2 * pad) * static_cast<double>(level) / static_cast<double>(levels - 1);
  };
  // Flips the axis so that higher rates are drawn higher up: with the plot from 60 to 340, a rate
  // of 0 is at 340, 0.25 at 270 and 1 at 60.
  const auto yOf = [&](double rate) { return bottom - (bottom - top) * rate; };

  std::string svg = Format(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%.0f\" height=\"%.0f\" viewBox=\"0 0 %.0f %.0f\" "
      "font-family=\"DejaVu Sans, Verdana, sans-serif\" font-size=\"12\">\n",
      width, height, width, height);
  svg += Format("<rect width=\"%.0f\" height=\"%.0f\" fill=\"#ffffff\"/>\n", width, height);
  svg += Format("<text x=\"%.1f\" y=\"26\" text-anchor=\"middle\" font-size=\"16\" font-weight=\"bold\">",
                (left + right) / 2) +
         "Player win rate by level</text>\n";
  svg += Format("<text x=\"%.1f\" y=\"44\" text-anchor=\"middle\" fill=\"#4a5568\">", (left + right) / 2) +
         Escape("mean over opponent IQ " + Join(IqTexts(plan), ", ") + "; " + std::to_string(plan.runsPerCell()) +
                " run(s) per level, IQ and error rate; seed " + std::to_string(plan.seed())) +
         "</text>\n";

  // The value axis: a grid line and a label every quarter.
  svg += "<g class=\"grid\" stroke=\"#e2e8f0\" stroke-width=\"1\">\n";
  for (int q = 0; q <= 4; ++q)
    svg += Format("<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\"/>\n", left, yOf(q / 4.0), right, yOf(q / 4.0));
  svg += "</g>\n<g class=\"y-labels\" text-anchor=\"end\">\n";
  for (int q = 0; q <= 4; ++q)
    svg += Format("<text x=\"%.1f\" y=\"%.1f\">%d%%</text>\n", left - 8, yOf(q / 4.0) + 4, q * 25);
  svg += "</g>\n";
  svg += Format("<text x=\"22\" y=\"%.1f\" text-anchor=\"middle\" transform=\"rotate(-90 22 %.1f)\">",
                (top + bottom) / 2, (top + bottom) / 2) +
         "the player's win rate</text>\n";
  svg += Format(
      "<g class=\"axes\" stroke=\"#1a202c\" stroke-width=\"1.5\">\n"
      "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\"/>\n"
      "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\"/>\n",
      left, top, left, bottom, left, bottom, right, bottom);
  for (std::size_t level = 0; level < levels; ++level)
    svg +=
        Format("<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\"/>\n", xOf(level), bottom, xOf(level), bottom + 5);
  svg += "</g>\n<g class=\"x-labels\" text-anchor=\"end\">\n";
  for (std::size_t level = 0; level < levels; ++level) {
    const double x = xOf(level), y = bottom + 18;
    // Each label is turned about its own anchor, and the group anchors text at its end, so the
    // label finishes under its tick and slopes down to the left, clear of its neighbours.
    svg += Format("<text x=\"%.1f\" y=\"%.1f\" transform=\"rotate(-35 %.1f %.1f)\">", x, y, x, y) +
           Escape(std::to_string(level + 1) + ". " + plan.levels()[level]) + "</text>\n";
  }
  svg += "</g>\n";
  svg += Format("<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"middle\">", (left + right) / 2, height - 12) +
         "level, in the order of the level list</text>\n";

  // One line per error rate: the mean of the IQs' win rates at each level that has runs.
  for (std::size_t rate = 0; rate < rates; ++rate) {
    const char* colour = kColours[rate % (sizeof kColours / sizeof kColours[0])];
    // Kept apart so that the dots can be written after the line and are painted on top of it.
    std::string points;
    std::string dots;
    for (std::size_t level = 0; level < levels; ++level) {
      double sum = 0;
      int counted = 0;
      for (std::size_t iq = 0; iq < plan.iqs().size(); ++iq) {
        // Relies on the row order made by Summarize: with 3 rates, IQ index 1 and rate index 2
        // give row 5.
        const ValidationRow& row = report.levels[level][iq * rates + rate];
        // An IQ without runs is left out of the mean rather than counted as 0: win rates of 0.8
        // and 0.4 beside an empty cell give 0.6. Each IQ that has runs weighs the same, however
        // many of them ended.
        if (row.runs == 0) continue;
        sum += row.WinRate();
        ++counted;
      }
      // A level with no runs at this rate gets no point, and the line runs straight on to the next
      // level that has some.
      if (counted == 0) continue;
      const double x = xOf(level), y = yOf(sum / counted);
      points += Format("%s%.1f,%.1f", points.empty() ? "" : " ", x, y);
      dots += Format("<circle cx=\"%.1f\" cy=\"%.1f\" r=\"3.5\"/>\n", x, y);
    }
    svg += "<g class=\"rate\" data-error-rate=\"" + ShortNumber(plan.errorRates()[rate]) + "\" stroke=\"" + colour +
           "\" fill=\"" + colour + "\">\n";
    // The line takes its stroke from the group but must turn the fill off, or the area it spans
    // would be painted in the curve's colour. The dots keep the group's fill.
    svg += "<polyline fill=\"none\" stroke-width=\"2.5\" points=\"" + points + "\"/>\n" + dots + "</g>\n";
  }

  // The legend.
  const double legendX = right + 24;
  svg += Format("<g class=\"legend\">\n<text x=\"%.1f\" y=\"%.1f\" font-weight=\"bold\">bot error rate</text>\n",
                legendX, top + 4);
  for (std::size_t rate = 0; rate < rates; ++rate) {
    // The same index rule as for the curves, so each legend entry has its curve's colour.
    const char* colour = kColours[rate % (sizeof kColours / sizeof kColours[0])];
    const double y = top + 26 + 22 * static_cast<double>(rate);
    svg += Format("<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"%s\" stroke-width=\"2.5\"/>\n",
                  legendX, y - 4, legendX + 28, y - 4, colour);
    svg += Format("<text x=\"%.1f\" y=\"%.1f\">", legendX + 36, y) + ShortNumber(plan.errorRates()[rate]) + "</text>\n";
  }
  svg += "</g>\n</svg>\n";
  return svg;
}

}  // namespace runner
