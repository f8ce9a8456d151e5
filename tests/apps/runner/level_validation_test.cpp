// runner --validate-levels: its flags, its plan's seeds, its report (table, CSV, picture) and
// progress from outcomes made up here, and the program itself on two small levels of the tests'
// own (tests/apps/runner/data/validation): "Hop" (a jump the player must take Fit) and "Crawl" (a
// low ceiling it must pass Skinny, where a wrong state is pushed back and tested again).

#include "apps/runner/level_validation.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "apps/runner/level_validation_plan.h"
#include "apps/runner/level_validation_progress.h"
#include "apps/runner/level_validation_report.h"
#include "apps/runner/level_validation_run.h"
#include "apps/runner/options.h"
#include "apps/runner/scoped_templates.h"
#include "tests/support/world_fixture.h"

namespace {

constexpr double kFrame = 1.0 / 60.0;

std::string TestData() { return (std::filesystem::path(__FILE__).parent_path() / "data" / "validation").string(); }

std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// ---- Readers of what the tool writes, as another program would read it.

// RFC 4180: fields separated by commas, records by CRLF, quoted fields with doubled quotes.
std::vector<std::vector<std::string>> ParseCsv(const std::string& text) {
  std::vector<std::vector<std::string>> records;
  std::vector<std::string> record;
  std::string field;
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        field += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        field += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      record.push_back(field);
      field.clear();
    } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      record.push_back(field);
      field.clear();
      records.push_back(record);
      record.clear();
      ++i;
    } else {
      field += c;
    }
  }
  EXPECT_FALSE(quoted) << "an open quote at the end";
  EXPECT_TRUE(field.empty() && record.empty()) << "the last record has no CRLF";
  return records;
}

// A strict reader of the XML the picture is written in: elements, quoted attributes, text and
// the five named entities. Null, with `error`, for anything not well-formed.
struct Element {
  std::string name;
  std::map<std::string, std::string> attributes;
  std::vector<Element> children;
  std::string text;

  void Collect(const std::string& wanted, std::vector<const Element*>& out) const {
    if (name == wanted) out.push_back(this);
    for (const Element& child : children) child.Collect(wanted, out);
  }
};

class XmlReader {
 public:
  explicit XmlReader(std::string text) : text_(std::move(text)) {}

  std::optional<Element> Document(std::string& error) {
    if (text_.rfind("<?xml", 0) == 0) pos_ = text_.find("?>") + 2;
    Space();
    std::optional<Element> root = Read(error);
    Space();
    if (root && pos_ != text_.size()) {
      error = "text after the root element at " + std::to_string(pos_);
      return std::nullopt;
    }
    return root;
  }

 private:
  void Space() {
    while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_]))) ++pos_;
  }
  std::string Name() {
    const std::size_t from = pos_;
    while (pos_ < text_.size() && (std::isalnum(static_cast<unsigned char>(text_[pos_])) || text_[pos_] == '-' ||
                                   text_[pos_] == ':' || text_[pos_] == '_'))
      ++pos_;
    return text_.substr(from, pos_ - from);
  }
  bool Unescape(const std::string& raw, std::string& out, std::string& error) {
    static const std::map<std::string, char> entities{
        {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
    for (std::size_t i = 0; i < raw.size(); ++i) {
      if (raw[i] == '<') return (error = "a bare < in text or an attribute", false);
      if (raw[i] != '&') {
        out += raw[i];
        continue;
      }
      const std::size_t end = raw.find(';', i);
      const auto it = end == std::string::npos ? entities.end() : entities.find(raw.substr(i + 1, end - i - 1));
      if (it == entities.end()) return (error = "an unknown entity in '" + raw + "'", false);
      out += it->second;
      i = end;
    }
    return true;
  }
  std::optional<Element> Read(std::string& error) {
    if (pos_ >= text_.size() || text_[pos_] != '<')
      return (error = "no element at " + std::to_string(pos_), std::nullopt);
    ++pos_;
    Element element;
    element.name = Name();
    if (element.name.empty()) return (error = "an element without a name at " + std::to_string(pos_), std::nullopt);
    while (true) {
      Space();
      if (text_.compare(pos_, 2, "/>") == 0) {
        pos_ += 2;
        return element;
      }
      if (pos_ < text_.size() && text_[pos_] == '>') {
        ++pos_;
        break;
      }
      const std::string attribute = Name();
      if (attribute.empty() || text_.compare(pos_, 2, "=\"") != 0)
        return (error = "a bad attribute in <" + element.name + "> at " + std::to_string(pos_), std::nullopt);
      pos_ += 2;
      const std::size_t end = text_.find('"', pos_);
      if (end == std::string::npos) return (error = "an unclosed attribute", std::nullopt);
      std::string value;
      if (!Unescape(text_.substr(pos_, end - pos_), value, error)) return std::nullopt;
      if (!element.attributes.emplace(attribute, value).second)
        return (error = "attribute " + attribute + " twice in <" + element.name + ">", std::nullopt);
      pos_ = end + 1;
    }
    while (true) {
      const std::size_t next = text_.find('<', pos_);
      if (next == std::string::npos) return (error = "<" + element.name + "> is never closed", std::nullopt);
      if (!Unescape(text_.substr(pos_, next - pos_), element.text, error)) return std::nullopt;
      pos_ = next;
      if (text_.compare(pos_, 2, "</") == 0) {
        pos_ += 2;
        if (Name() != element.name || pos_ >= text_.size() || text_[pos_] != '>')
          return (error = "<" + element.name + "> closed by another tag", std::nullopt);
        ++pos_;
        return element;
      }
      std::optional<Element> child = Read(error);
      if (!child) return std::nullopt;
      element.children.push_back(std::move(*child));
    }
  }

  std::string text_;
  std::size_t pos_ = 0;
};

// The picture's lines: error rate -> its polyline's points.
std::map<std::string, std::vector<std::pair<double, double>>> RateLines(const std::string& svg) {
  std::string error;
  const std::optional<Element> root = XmlReader(svg).Document(error);
  EXPECT_TRUE(root.has_value()) << error;
  std::map<std::string, std::vector<std::pair<double, double>>> lines;
  if (!root) return lines;
  EXPECT_EQ(root->name, "svg");
  std::vector<const Element*> groups;
  root->Collect("g", groups);
  for (const Element* group : groups) {
    const auto cls = group->attributes.find("class");
    if (cls == group->attributes.end() || cls->second != "rate") continue;
    std::vector<const Element*> polylines;
    group->Collect("polyline", polylines);
    EXPECT_EQ(polylines.size(), 1u);
    if (polylines.empty()) continue;
    std::vector<std::pair<double, double>> points;
    std::istringstream in(polylines.front()->attributes.at("points"));
    double x = 0, y = 0;
    char comma = 0;
    while (in >> x >> comma >> y) points.emplace_back(x, y);
    EXPECT_TRUE(lines.emplace(group->attributes.at("data-error-rate"), points).second);
  }
  return lines;
}

// ---- Flags.

TEST(ValidationFlags, ReadsTheListsAndTheirDefaults) {
  std::string error;
  const auto plain = runner::ParseOptions({"--validate-levels"}, error);
  ASSERT_TRUE(plain.has_value()) << error;
  EXPECT_TRUE(plain->validateLevels);
  EXPECT_EQ(plain->validationRuns, 20);
  EXPECT_EQ(plain->validationIqs, (std::vector<int>{0, 50, 80, 100}));
  EXPECT_EQ(plain->validationErrorRates, (std::vector<double>{0, 0.1, 0.3}));
  EXPECT_EQ(plain->validationJobs, 0);
  EXPECT_EQ(plain->validationOut, "");

  const auto given = runner::ParseOptions(
      {"--validate-levels", "--runs", "3", "--iq", "100,0,7", "--error-rates", "1,0.25,-0", "--jobs", "2", "--out", "v",
       "--seed", "9", "--level-timeout", "60", "--settings", "s.json"},
      error);
  ASSERT_TRUE(given.has_value()) << error;
  EXPECT_EQ(given->validationRuns, 3);
  EXPECT_EQ(given->validationIqs, (std::vector<int>{100, 0, 7}));
  ASSERT_EQ(given->validationErrorRates.size(), 3u);
  EXPECT_EQ(given->validationErrorRates[1], 0.25);
  EXPECT_FALSE(std::signbit(given->validationErrorRates[2])) << "-0 is read as 0";
  EXPECT_EQ(given->validationJobs, 2);
  EXPECT_EQ(given->validationOut, "v");
  EXPECT_EQ(given->seed, 9u);
  EXPECT_EQ(given->levelTimeoutSeconds, 60);
}

TEST(ValidationFlags, BadValuesGiveOneClearLine) {
  const std::string iqs = "--iq takes IQs from 0 to 100, each once, separated by commas (such as 0,50,80,100), not '";
  const std::string rates =
      "--error-rates takes shares from 0 to 1, each once, separated by commas (such as 0,0.1,0.3), not '";
  const std::string runs = "--runs takes a number of runs from 1 to 10000, not '";
  const struct {
    std::vector<std::string> args;
    std::string error;
  } cases[] = {
      {{"--validate-levels", "--runs", "0"}, runs + "0'"},
      {{"--validate-levels", "--runs", "-2"}, runs + "-2'"},
      {{"--validate-levels", "--runs", "10001"}, runs + "10001'"},
      {{"--validate-levels", "--runs", "ten"}, runs + "ten'"},
      {{"--validate-levels", "--runs"}, "--runs needs a value"},
      {{"--validate-levels", "--iq", "101"}, iqs + "101'"},
      {{"--validate-levels", "--iq", "-1"}, iqs + "-1'"},
      {{"--validate-levels", "--iq", ""}, iqs + "'"},
      {{"--validate-levels", "--iq", "0,,50"}, iqs + "0,,50'"},
      {{"--validate-levels", "--iq", "50,"}, iqs + "50,'"},
      {{"--validate-levels", "--iq", "50,50"}, iqs + "50,50'"},
      {{"--validate-levels", "--iq", "50.5"}, iqs + "50.5'"},
      {{"--validate-levels", "--iq", "0, 50"}, iqs + "0, 50'"},
      {{"--validate-levels", "--error-rates", "1.5"}, rates + "1.5'"},
      {{"--validate-levels", "--error-rates", "-0.1"}, rates + "-0.1'"},
      {{"--validate-levels", "--error-rates", ""}, rates + "'"},
      {{"--validate-levels", "--error-rates", "0.1,"}, rates + "0.1,'"},
      {{"--validate-levels", "--error-rates", "0.1,0.10"}, rates + "0.1,0.10'"},
      {{"--validate-levels", "--error-rates", "nan"}, rates + "nan'"},
      {{"--validate-levels", "--error-rates", "a"}, rates + "a'"},
      {{"--validate-levels", "--jobs", "0"}, "--jobs takes a number of workers from 1 to 1024, not '0'"},
      {{"--validate-levels", "--jobs", "4096"}, "--jobs takes a number of workers from 1 to 1024, not '4096'"},
      {{"--validate-levels", "--out", ""}, "--out needs a folder"},
      {{"--runs", "3"}, "--runs, --iq, --error-rates, --jobs and --out need --validate-levels"},
      {{"--headless", "--out", "v"}, "--runs, --iq, --error-rates, --jobs and --out need --validate-levels"},
      {{"--validate-levels", "--level", "Hop"},
       "--validate-levels plays the whole level list headless: not with --level, --levels, --bot-errors, --window, "
       "--fullscreen or --screenshots"},
      {{"--bot-errors", "0.2", "--validate-levels"},
       "--validate-levels plays the whole level list headless: not with --level, --levels, --bot-errors, --window, "
       "--fullscreen or --screenshots"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(runner::ParseOptions(c.args, error).has_value()) << c.error;
    EXPECT_EQ(error, c.error);
  }
}

// ---- The plan.

TEST(ValidationPlan, NumbersEveryRunOnceAndSeedsEachByWhatItPlays) {
  const runner::ValidationPlan plan({"A", "B"}, {0, 100}, {0, 0.3, 1}, 4, 7);
  ASSERT_EQ(plan.RunCount(), 2u * 2u * 3u * 4u);
  std::set<std::tuple<std::size_t, int, double, int>> seen;
  std::set<std::uint64_t> seeds;
  for (std::size_t i = 0; i < plan.RunCount(); ++i) {
    const runner::ValidationRun run = plan.Run(i);
    EXPECT_EQ(run.index, i);
    EXPECT_EQ(run.cell, plan.CellOf(run.level, run.iqIndex, run.rateIndex));
    EXPECT_EQ(run.iq, plan.iqs()[run.iqIndex]);
    EXPECT_EQ(run.errorRate, plan.errorRates()[run.rateIndex]);
    EXPECT_TRUE(seen.emplace(run.level, run.iq, run.errorRate, run.run).second) << i;
    seeds.insert(std::uint64_t{run.gameSeed} << 32 | run.botSeed);
    EXPECT_NE(run.gameSeed, run.botSeed);
  }
  EXPECT_EQ(seeds.size(), plan.RunCount()) << "two runs share their seeds";
  // Runs are ordered level by level, then IQ by IQ, then rate by rate.
  EXPECT_EQ(plan.Run(4).errorRate, 0.3);
  EXPECT_EQ(plan.Run(12).iq, 100);
  EXPECT_EQ(plan.Run(24).level, 1u);

  // A run's seeds follow what it plays, not where the lists put it: the same IQ and rate in
  // other lists, the same seeds; another base seed, others.
  const runner::ValidationPlan fewer({"A", "B"}, {100}, {1}, 4, 7);
  const runner::ValidationRun a = plan.Run(plan.CellOf(1, 1, 2) * 4 + 3);
  const runner::ValidationRun b = fewer.Run(fewer.CellOf(1, 0, 0) * 4 + 3);
  EXPECT_EQ(a.gameSeed, b.gameSeed);
  EXPECT_EQ(a.botSeed, b.botSeed);
  const runner::ValidationPlan reseeded({"A", "B"}, {0, 100}, {0, 0.3, 1}, 4, 8);
  EXPECT_NE(reseeded.Run(0).gameSeed, plan.Run(0).gameSeed);
  EXPECT_NE(reseeded.Run(0).botSeed, plan.Run(0).botSeed);
}

// ---- The report, from outcomes made up here.

runner::ValidationOutcome Outcome(bool won, double seconds, std::vector<std::uint32_t> failed, bool opponent = false,
                                  bool ended = true, std::uint32_t elsewhere = 0) {
  runner::ValidationOutcome o;
  o.started = true;
  o.ended = ended;
  o.won = won;
  o.opponentFinished = opponent;
  o.gameSeconds = seconds;
  o.failed = std::move(failed);
  o.failedElsewhere = elsewhere;
  return o;
}

class ValidationReport : public ::testing::Test {
 protected:
  // Two levels, two IQs, two rates, two runs: 16 runs, made up to show each rule.
  ValidationReport() : plan_({"Dock", "Ridge"}, {0, 100}, {0, 0.5}, 2, 3) {
    areas_ = {{"Jump at 20", "Gate \"A\", left"}, {"Beam at 10"}};
    outcomes_.resize(plan_.RunCount());
    const auto set = [&](std::size_t level, std::size_t iq, std::size_t rate, int run, runner::ValidationOutcome o) {
      outcomes_[plan_.CellOf(level, iq, rate) * 2 + static_cast<std::size_t>(run)] = std::move(o);
    };
    set(0, 0, 0, 0, Outcome(true, 10.0, {0, 0}));
    set(0, 0, 0, 1, Outcome(true, 11.0, {0, 0}));
    // A tie of failures goes to the area that comes first; the median of two is their mean.
    set(0, 0, 1, 0, Outcome(false, 4.0, {1, 0}));
    set(0, 0, 1, 1, Outcome(true, 12.1234, {0, 1}, false));
    // More failures of the second area; a run stuck at the time-out; an opponent at the end.
    set(0, 1, 0, 0, Outcome(false, 300, {0, 2}, true, false));
    set(0, 1, 0, 1, Outcome(false, 20, {1, 1}, true));
    // Failures the level's list does not name, and a run that did not end (its worker died).
    set(0, 1, 1, 0, Outcome(false, 5, {0, 1}, false, true, 3));
    for (int run = 0; run < 2; ++run) {
      for (std::size_t iq = 0; iq < 2; ++iq) {
        set(1, iq, 0, run, Outcome(true, 30, {0}));
        set(1, iq, 1, run, Outcome(run == 0, 25, {run == 0 ? 0u : 1u}));
      }
    }
  }

  runner::ValidationPlan plan_;
  std::vector<std::vector<std::string>> areas_;
  std::vector<std::optional<runner::ValidationOutcome>> outcomes_;
};

TEST_F(ValidationReport, TheTableHasARowPerIqAndRateAndOneForAll) {
  const runner::ValidationReport report = runner::Summarize(plan_, areas_, outcomes_);
  const std::string table = runner::FormatTable(plan_, report);
  const std::string dock =
      "Level 1: Dock (Levels/Level_Dock)\n"
      "     IQ  errors   runs    won  opp. finished  median s  stuck  failed most\n"
      "      0       0      2   1.00           0.00     10.50      0  -\n"
      "      0     0.5      2   0.50           0.00      8.06      0  Jump at 20 (1)\n"
      "    100       0      2   0.00           1.00    160.00      1  Gate \"A\", left (3)\n"
      "    100     0.5      1   0.00           0.00      5.00      0  (another area) (3)\n"
      "    all              7   0.43           0.29     11.00      1  Gate \"A\", left (5)\n";
  EXPECT_NE(table.find(dock), std::string::npos) << table;
  const std::string ridge =
      "Level 2: Ridge (Levels/Level_Ridge)\n"
      "     IQ  errors   runs    won  opp. finished  median s  stuck  failed most\n"
      "      0       0      2   1.00           0.00     30.00      0  -\n"
      "      0     0.5      2   0.50           0.00     25.00      0  Beam at 10 (1)\n"
      "    100       0      2   1.00           0.00     30.00      0  -\n"
      "    100     0.5      2   0.50           0.00     25.00      0  Beam at 10 (1)\n"
      "    all              8   0.75           0.00     27.50      0  Beam at 10 (2)\n";
  EXPECT_NE(table.find(ridge), std::string::npos) << table;
  EXPECT_EQ(table.rfind(
                "Level validation: 2 level(s), opponent IQ 0, 100, bot error rate 0, 0.5, 2 run(s) each, seed 3\n", 0),
            0u)
      << table;
  // The median is kept to the millisecond: (4 + 12.1234) / 2.
  EXPECT_DOUBLE_EQ(report.levels[0][1].medianSeconds, 8.062);
}

TEST_F(ValidationReport, TheCsvQuotesWhatItMustAndReadsBackAsTheRows) {
  const runner::ValidationReport report = runner::Summarize(plan_, areas_, outcomes_);
  const std::string csv = runner::FormatCsv(report);
  EXPECT_NE(csv.find("Dock,100,0,2,0,0.0000,2,1.0000,160.000,1,\"Gate \"\"A\"\", left\",3\r\n"), std::string::npos)
      << csv;
  const auto records = ParseCsv(csv);
  ASSERT_EQ(records.size(), 1u + 8u);
  EXPECT_EQ(records[0].front(), "level");
  std::size_t r = 1;
  for (const auto& rows : report.levels) {
    for (const runner::ValidationRow& row : rows) {
      if (row.all) continue;
      ASSERT_EQ(records[r].size(), 12u);
      EXPECT_EQ(records[r][0], row.level);
      EXPECT_EQ(std::stoi(records[r][1]), row.iq);
      EXPECT_EQ(std::stod(records[r][2]), row.errorRate);
      EXPECT_EQ(std::stoi(records[r][3]), row.runs);
      EXPECT_EQ(std::stoi(records[r][4]), row.won);
      EXPECT_EQ(std::stod(records[r][8]), row.medianSeconds);
      EXPECT_EQ(records[r][10], row.mostFailedArea);
      EXPECT_EQ(std::stoul(records[r][11]), row.mostFailedCount);
      ++r;
    }
  }
  EXPECT_EQ(runner::CsvField("plain"), "plain");
  EXPECT_EQ(runner::CsvField("two\r\nlines"), "\"two\r\nlines\"");
  EXPECT_EQ(runner::CsvField("Gate \"B\""), "\"Gate \"\"B\"\"\"");
}

TEST_F(ValidationReport, ThePictureIsWellFormedWithALinePerRateAveragedOverTheIqs) {
  plan_ = runner::ValidationPlan({"Dock <&>", "Ridge"}, {0, 100}, {0, 0.5}, 2, 3);
  const std::string svg = runner::DrawWinRates(plan_, runner::Summarize(plan_, areas_, outcomes_));
  const auto lines = RateLines(svg);
  ASSERT_EQ(lines.size(), 2u) << svg;
  ASSERT_EQ(lines.at("0").size(), 2u);
  ASSERT_EQ(lines.at("0.5").size(), 2u);
  // At Dock the rate-0 line is at the mean of 1.00 and 0.00, the rate-0.5 one at that of 0.50
  // and 0.00; at Ridge the first is at 1.00, the second at 0.50. Up is less y.
  const auto [x0, yDockRight] = lines.at("0")[0];
  const auto [x1, yRidgeRight] = lines.at("0")[1];
  const double yDockWrong = lines.at("0.5")[0].second;
  const double yRidgeWrong = lines.at("0.5")[1].second;
  EXPECT_LT(x0, x1);
  const double zero = yDockRight + (yDockRight - yRidgeRight);  // 0.5 below 1.00 is as far again to 0.00
  EXPECT_NEAR(yRidgeWrong, yDockRight, 1e-6);
  EXPECT_NEAR(yDockWrong, (yDockRight + zero) / 2, 0.1);
  EXPECT_NE(svg.find("1. Dock &lt;&amp;&gt;"), std::string::npos);
}

// ---- The progress.

TEST(ValidationProgress, DrawsABarInPlaceOnATerminalAndPlainLinesElsewhere) {
  EXPECT_EQ(runner::ValidationProgress::Bar(120, 480, 12),
            "[#######.......................]  120/480   25%  0:12 elapsed, about 0:36 left");
  EXPECT_EQ(runner::ValidationProgress::Line(0, 480, 0),
            "validation: 0/480 runs (0%), 0:00 elapsed, time left unknown");
  EXPECT_EQ(runner::ValidationProgress::Line(480, 480, 3725), "validation: 480/480 runs (100%), 1:02:05 elapsed, done");

  double now = 100;
  std::ostringstream plain;
  runner::ValidationProgress lines(plain, false, 50, [&now] { return now; });
  for (std::size_t done = 0; done <= 50; ++done) {
    now += 0.5;
    lines.Update(done);
    lines.Update(done);
  }
  lines.Finish();
  const std::string text = plain.str();
  // One line at the start and one at each further tenth: 0, 5, 10 ... 50.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 11) << text;
  EXPECT_EQ(text.find('\r'), std::string::npos);
  EXPECT_NE(text.find("validation: 25/50 runs (50%), 0:13 elapsed, about 0:13 left\n"), std::string::npos) << text;

  now = 0;
  std::ostringstream terminal;
  runner::ValidationProgress bar(terminal, true, 4, [&now] { return now; });
  bar.Update(1);
  bar.Update(1);  // nothing new and too soon: not drawn again
  now = 1;
  bar.Update(1);  // the time moved on
  bar.Update(2);
  const std::string drawn = terminal.str();
  EXPECT_EQ(drawn.find('\n'), std::string::npos);
  EXPECT_EQ(std::count(drawn.begin(), drawn.end(), '\r'), 3) << drawn;
  bar.Finish();
  const std::string finished = terminal.str();
  EXPECT_EQ(finished.back(), '\n');
  EXPECT_NE(finished.find("2/4"), finished.rfind("2/4"));
}

// ---- A run, in this process.

class ValidationRunHere : public testing_support::WorldFixture {
 protected:
  runner::ScopedTemplates templates_{TestData()};
};

TEST_F(ValidationRunHere, ARunComesToTheSameWhateverWasPlayedBefore) {
  std::vector<std::string> areas;
  std::string error;
  ASSERT_TRUE(runner::ListLevelAreas("Hop", areas, error)) << error;
  EXPECT_EQ(areas, (std::vector<std::string>{"Jump at 20"}));
  // The wrong bot meets Hop's prompt in the wrong state: the game slows until it falls. After
  // a won level the game hides its prompts, so a run after a win must not know of that win.
  const runner::ValidationPlan plan({"Hop"}, {100}, {1, 0}, 1, 4);
  const runner::ValidationOutcome first = runner::PlayValidationRun(plan.Run(0), "Hop", areas, 300);
  const runner::ValidationOutcome win = runner::PlayValidationRun(plan.Run(1), "Hop", areas, 300);
  const runner::ValidationOutcome again = runner::PlayValidationRun(plan.Run(0), "Hop", areas, 300);
  ASSERT_TRUE(first.started) << first.error;
  EXPECT_TRUE(win.won);
  EXPECT_FALSE(first.won);
  EXPECT_EQ(first.failed, (std::vector<std::uint32_t>{1}));
  EXPECT_EQ(again.frames, first.frames);
  EXPECT_EQ(again.gameSeconds, first.gameSeconds);
  EXPECT_EQ(again.failed, first.failed);

  // The opponent's random picks follow each run's seed: with IQ 0 it only picks at random, and
  // against the always-wrong bot in Crawl its picks alone decide when the level ends.
  std::vector<std::string> crawlAreas;
  ASSERT_TRUE(runner::ListLevelAreas("Crawl", crawlAreas, error)) << error;
  const runner::ValidationPlan random({"Crawl"}, {0}, {1}, 2, 4);
  const runner::ValidationOutcome one = runner::PlayValidationRun(random.Run(0), "Crawl", crawlAreas, 300);
  const runner::ValidationOutcome other = runner::PlayValidationRun(random.Run(1), "Crawl", crawlAreas, 300);
  EXPECT_TRUE(one.opponentFinished && other.opponentFinished);
  EXPECT_NE(one.frames, other.frames);

  // A level that is not there is named with its file.
  EXPECT_FALSE(runner::ListLevelAreas("Nowhere", areas, error));
  EXPECT_NE(error.find("Level_Nowhere.json"), std::string::npos) << error;
}

// ---- The program on the tests' two levels.

struct Ran {
  int code = -1;
  std::string out;
  std::string err;
};

class ValidationProgram : public testing_support::WorldFixture {
 protected:
  // The runner program with the validation's flags, its stdout and stderr apart; `environment`
  // is put before it. A hang would end at the time-out with code 124.
  Ran Run(const std::string& args, const std::string& environment = "") {
    const std::string errFile = dataDir() + "/stderr.txt";
    const std::string command = "env " + environment + " timeout 100 '" + std::string(RUNNER_BINARY) +
                                "' --validate-levels --data-dir '" + dataDir() + "' " + args + " 2>'" + errFile + "'";
    Ran ran;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return ran;
    std::array<char, 4096> buffer{};
    while (const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe)) ran.out.append(buffer.data(), n);
    const int status = ::pclose(pipe);
    ran.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    ran.err = ReadFile(errFile);
    return ran;
  }
  std::string Settings(const char* file = "settings.json") { return "--settings '" + TestData() + "/" + file + "' "; }
  std::string Out(const std::string& name) { return dataDir() + "/" + name; }
};

// A row of the table: IQ, errors, runs, won, opp. finished, median s, stuck, failed most.
struct TableRow {
  std::string iq, errors;
  int runs = 0;
  std::string won, opponent, median;
  int stuck = 0;
  std::string failedMost;
};

std::map<std::string, std::vector<TableRow>> ReadTable(const std::string& table) {
  std::map<std::string, std::vector<TableRow>> levels;
  const std::regex title(R"(Level \d+: (\w+) \(Levels/Level_\w+\))");
  const std::regex line(R"(^ +(\d+|all) +([0-9.]*) +(\d+) +(\S+) +(\S+) +(\S+) +(\d+)  (.+)$)");
  std::string level;
  std::istringstream in(table);
  for (std::string text; std::getline(in, text);) {
    std::smatch m;
    if (std::regex_match(text, m, title)) {
      level = m[1];
    } else if (!level.empty() && std::regex_match(text, m, line)) {
      levels[level].push_back({m[1], m[2], std::stoi(m[3]), m[4], m[5], m[6], std::stoi(m[7]), m[8]});
    }
  }
  return levels;
}

TEST_F(ValidationProgram, TheRightBotWinsTheWrongOneLosesAndTheTimesFollowTheTrack) {
  const Ran ran = Run(Settings() + "--runs 3 --iq 0,100 --error-rates 0,1 --seed 5 --jobs 3 --out '" + Out("v") + "'");
  ASSERT_EQ(ran.code, 0) << ran.err << ran.out;
  const auto table = ReadTable(ran.out);
  ASSERT_EQ(table.size(), 2u) << ran.out;
  const std::vector<TableRow>& hop = table.at("Hop");
  const std::vector<TableRow>& crawl = table.at("Crawl");
  ASSERT_EQ(hop.size(), 5u) << ran.out;
  ASSERT_EQ(crawl.size(), 5u) << ran.out;
  // Rows: IQ 0 errors 0, IQ 0 errors 1, IQ 100 errors 0, IQ 100 errors 1, all.
  for (const std::size_t right : {0u, 2u}) {
    for (const auto* level : {&hop, &crawl}) {
      const TableRow& row = (*level)[right];
      EXPECT_EQ(row.errors, "0");
      EXPECT_EQ(row.runs, 3);
      EXPECT_EQ(row.won, "1.00");
      EXPECT_EQ(row.opponent, "0.00");
      EXPECT_EQ(row.stuck, 0);
      EXPECT_EQ(row.failedMost, "-");
    }
  }
  for (const std::size_t wrong : {1u, 3u}) {
    // The wrong bot runs into the jump's gap once and falls: the opponent never gets there.
    EXPECT_EQ(hop[wrong].errors, "1");
    EXPECT_EQ(hop[wrong].won, "0.00");
    EXPECT_EQ(hop[wrong].opponent, "0.00");
    EXPECT_EQ(hop[wrong].failedMost, "Jump at 20 (3)");
    // Under the ceiling it is pushed back and tested again until the opponent finishes.
    EXPECT_EQ(crawl[wrong].won, "0.00");
    EXPECT_EQ(crawl[wrong].opponent, "1.00");
    std::smatch failed;
    ASSERT_TRUE(std::regex_match(crawl[wrong].failedMost, failed, std::regex(R"(Low ceiling at 20 \((\d+)\))")))
        << crawl[wrong].failedMost;
    EXPECT_GT(std::stoi(failed[1]), 3);
  }
  EXPECT_EQ(hop[4].iq, "all");
  EXPECT_EQ(hop[4].runs, 12);
  EXPECT_EQ(hop[4].won, "0.50");
  EXPECT_EQ(hop[4].failedMost, "Jump at 20 (6)");

  // The won runs' time from the track and the player's records (Prefabs/Player): Skinny runs 7
  // units/s with its front 0.35 x 0.85 ahead of its position, Fit 6 with 0.35; it starts at z 1.
  // Each event takes effect at the frame it falls in, so the time is at most a frame later per
  // event than worked out here; the end comes 0.2 s after the finish line.
  const double skinnyFront = 0.35 * 0.85;
  // Crawl: Skinny all the way, 2 units/s from the ceiling's trigger (z 22) until the runner's
  // back leaves the exit marker (z 31), the finish line's trigger at z 42.25.
  const double crawlTime = (22 - skinnyFront - 1) / 7 + (31 + skinnyFront - (22 - skinnyFront)) / 2 +
                           (42.25 - skinnyFront - (31 + skinnyFront)) / 7 + 0.2;
  // Hop: the bot sees the jump's trigger (z 21.5) 14 units ahead and presses Fit 0.3 s later;
  // Fit to the trigger, a 1.2 s jump to z 32, Fit to the finish line's trigger at z 44.25.
  const double seen = (21.5 - 14 - skinnyFront - 1) / 7;
  const double pressedAt = 1 + 7 * (seen + 0.3);
  const double hopTime = seen + 0.3 + (21.5 - 0.35 - pressedAt) / 6 + 1.2 + (44.25 - 0.35 - 32) / 6 + 0.2;
  for (const std::size_t right : {0u, 2u}) {
    const double crawlMedian = std::stod(crawl[right].median);
    EXPECT_GE(crawlMedian, crawlTime - 0.005);  // the table rounds to 0.01
    EXPECT_LE(crawlMedian, crawlTime + kFrame + 0.005);
    const double hopMedian = std::stod(hop[right].median);
    EXPECT_GE(hopMedian, hopTime - 0.005);
    EXPECT_LE(hopMedian, hopTime + 4 * kFrame + 0.005);  // seeing, the press, the jump's start and end
  }

  // Against the always-wrong bot in Crawl, the opponent decides the time. With IQ 100 it always
  // looks ahead and so stays Skinny: 6.5 units/s, its front as the player's, the same crawl. With
  // IQ 0 it picks states at random and is pushed back too.
  const double opponentTime = (22 - skinnyFront - 1) / 6.5 + (31 + skinnyFront - (22 - skinnyFront)) / 2 +
                              (42.25 - skinnyFront - (31 + skinnyFront)) / 6.5 + 0.2;
  const double lookingAhead = std::stod(crawl[3].median);
  EXPECT_GE(lookingAhead, opponentTime - 0.005);
  EXPECT_LE(lookingAhead, opponentTime + kFrame + 0.005);
  EXPECT_GT(std::stod(crawl[1].median), lookingAhead + 2);

  // The CSV holds the same rows.
  const auto csv = ParseCsv(ReadFile(Out("v") + "/validation.csv"));
  ASSERT_EQ(csv.size(), 1u + 8u);
  std::size_t r = 1;
  for (const char* level : {"Hop", "Crawl"}) {
    for (std::size_t i = 0; i < 4; ++i, ++r) {
      const TableRow& row = table.at(level)[i];
      const std::vector<std::string>& record = csv[r];
      ASSERT_EQ(record.size(), 12u);
      EXPECT_EQ(record[0], level);
      EXPECT_EQ(record[1], row.iq);
      EXPECT_EQ(record[2], row.errors);
      EXPECT_EQ(std::stoi(record[3]), row.runs);
      char text[32];
      std::snprintf(text, sizeof text, "%.2f", std::stod(record[4]) / std::stod(record[3]));
      EXPECT_EQ(text, row.won);
      std::snprintf(text, sizeof text, "%.2f", std::stod(record[6]) / std::stod(record[3]));
      EXPECT_EQ(text, row.opponent);
      std::snprintf(text, sizeof text, "%.2f", std::stod(record[8]));
      EXPECT_EQ(text, row.median);
      EXPECT_EQ(std::stoi(record[9]), row.stuck);
      EXPECT_EQ(record[10].empty() ? "-" : record[10] + " (" + record[11] + ")", row.failedMost);
    }
  }
  // The picture: a line per rate, a point per level, the right bot's at the top.
  const auto lines = RateLines(ReadFile(Out("v") + "/win_rate.svg"));
  ASSERT_EQ(lines.size(), 2u);
  ASSERT_EQ(lines.at("0").size(), 2u);
  ASSERT_EQ(lines.at("1").size(), 2u);
  EXPECT_EQ(lines.at("0")[0].second, lines.at("0")[1].second);
  EXPECT_LT(lines.at("0")[0].second, lines.at("1")[0].second);
}

TEST_F(ValidationProgram, TheSameSeedGivesTheSameBytesWhateverTheWorkers) {
  const std::string plan = Settings() + "--runs 2 --iq 0,100 --error-rates 0.5 --seed 11 ";
  const Ran one = Run(plan + "--jobs 1 --out '" + Out("one") + "'");
  const Ran three = Run(plan + "--jobs 3 --out '" + Out("three") + "'");
  const Ran again = Run(plan + "--jobs 3 --out '" + Out("again") + "'");
  ASSERT_EQ(one.code, 0) << one.err;
  ASSERT_EQ(three.code, 0) << three.err;
  ASSERT_EQ(again.code, 0) << again.err;
  EXPECT_NE(one.err.find("8 runs on 1 worker(s)"), std::string::npos) << one.err;
  EXPECT_NE(three.err.find("8 runs on 3 worker(s)"), std::string::npos) << three.err;
  EXPECT_EQ(one.out, three.out);
  EXPECT_EQ(three.out, again.out);
  for (const char* file : {"/validation.csv", "/win_rate.svg"}) {
    const std::string bytes = ReadFile(Out("one") + file);
    EXPECT_FALSE(bytes.empty()) << file;
    EXPECT_EQ(bytes, ReadFile(Out("three") + file)) << file;
    EXPECT_EQ(bytes, ReadFile(Out("again") + file)) << file;
  }
  // Not a terminal: plain lines, ending at all runs done.
  EXPECT_NE(one.err.find("validation: 8/8 runs (100%), "), std::string::npos) << one.err;
  EXPECT_EQ(one.err.find('\r'), std::string::npos);
}

TEST_F(ValidationProgram, ALevelThatDoesNotLoadIsNamedAndNothingPlays) {
  const Ran ran = Run(Settings("broken_settings.json") + "--runs 1");
  EXPECT_EQ(ran.code, 2) << ran.err;
  EXPECT_NE(ran.err.find("runner: level 'Broken' of " + TestData() + "/broken_settings.json can't be played: "),
            std::string::npos)
      << ran.err;
  EXPECT_NE(ran.err.find("Level_Broken.json"), std::string::npos) << ran.err;
  EXPECT_NE(ran.err.find("NoSuchComponent"), std::string::npos) << ran.err;
  EXPECT_EQ(ran.err.find("validating"), std::string::npos) << ran.err;
  EXPECT_EQ(ran.out, "");

  const Ran missing = Run("--settings '" + dataDir() + "/none.json' --runs 1");
  EXPECT_EQ(missing.code, 2) << missing.err;
  EXPECT_EQ(missing.err.rfind("runner: ", 0), 0u) << missing.err;
  // A plan too big to keep a record of each run: refused before anything plays.
  std::string everyIq;
  for (int iq = 0; iq <= 100; ++iq) everyIq += (iq == 0 ? "" : ",") + std::to_string(iq);
  const Ran huge = Run(Settings() + "--runs 10000 --error-rates 0 --iq " + everyIq);
  EXPECT_EQ(huge.code, 2) << huge.err;
  EXPECT_NE(huge.err.find("runner: 2020000 runs (2 level(s) x 101 IQ(s) x 1 error rate(s) x 10000) are more than the "
                          "200000 one validation plays"),
            std::string::npos)
      << huge.err;
  EXPECT_EQ(huge.err.find("validating"), std::string::npos) << huge.err;
  // A bad flag: the line and the usage, as for every flag.
  const Ran flag = Run(Settings() + "--iq 120");
  EXPECT_EQ(flag.code, 2);
  EXPECT_EQ(flag.err.rfind("runner: --iq takes IQs from 0 to 100, each once, separated by commas (such as "
                           "0,50,80,100), not '120'\nusage: runner",
                           0),
            0u)
      << flag.err;
}

TEST_F(ValidationProgram, AWorkerThatDiesIsReportedByLevelAndTheOthersFinish) {
  // Run 2 of the plan (from 0): Hop, IQ 100, error rate 0, its first run.
  const std::string plan = Settings() + "--runs 2 --iq 0,100 --error-rates 0 --seed 5 --jobs 2 ";
  const Ran ran = Run(plan + "--out '" + Out("v") + "'", std::string(runner::kKillRunVariable) + "=2");
  EXPECT_EQ(ran.code, 1) << ran.err;
  EXPECT_NE(ran.err.find("runner: worker "), std::string::npos) << ran.err;
  EXPECT_NE(ran.err.find(" was killed by signal 9"), std::string::npos) << ran.err;
  EXPECT_NE(ran.err.find(" while playing run 1 of level 'Hop' (IQ 100, error rate 0)"), std::string::npos) << ran.err;
  EXPECT_NE(ran.err.find("runner: level 'Hop': 1 run(s) did not end\n"), std::string::npos) << ran.err;
  EXPECT_EQ(ran.err.find("level 'Crawl': "), std::string::npos) << ran.err;
  // Every other run ended and is in the table.
  const auto table = ReadTable(ran.out);
  ASSERT_EQ(table.count("Hop"), 1u) << ran.out;
  EXPECT_EQ(table.at("Hop")[1].runs, 1);
  EXPECT_EQ(table.at("Hop")[2].runs, 3);
  EXPECT_EQ(table.at("Crawl")[2].runs, 4);
}

}  // namespace
