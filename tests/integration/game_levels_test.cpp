// The whole game across processes: the runner program plays twenty levels headless with its bot
// against the real tracker program, from a fresh install. What the game told of each level (its
// line) must be what reached the tracker (one progress step per finished level with its outcome,
// session entries holding the ads shown), the Facebook stand-in (the first-level event, once)
// and the attribution report (once), and the secret key must show nowhere.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "gm/secret_key_setting.h"
#include "tests/integration/runner_process.h"
#include "tests/integration/tracker_process.h"

#ifndef RUNNER_DATA_DIR
#error "RUNNER_DATA_DIR must name the repository's data folder"
#endif

namespace {

using integration::RunnerProcess;
using integration::TrackerProcess;
using nlohmann::json;

constexpr int kLevels = 20;
constexpr const char* kSeed = "1234";
// About 15 s on a fast machine under the sanitizers; the bound is for a loaded two-core one.
constexpr std::chrono::seconds kRunLimit{100};

const std::string kDataDir = RUNNER_DATA_DIR;
const std::string kSettingsFile = kDataDir + "/settings.json";

// One level's line: "level N: Levels/Level_X, won|lost, C coins (score S xM), ads: A, B, T s".
struct LevelLine {
  int number = 0;
  std::string levelTemplate;
  bool won = false;
  int coins = 0;
  int score = 0;
  int multiplier = 0;
  std::vector<std::string> ads;
  double seconds = 0;
};

// The level lines of the program's output; any "level " line of another shape is a failure.
std::vector<LevelLine> LevelLines(const std::string& output) {
  static const std::regex kLine(
      R"(level (\d+): (Levels/Level_\w+), (won|lost), (-?\d+) coins \(score (\d+) x(\d+)\), ads: (.+), (\d+\.\d) s)");
  std::vector<LevelLine> lines;
  std::istringstream in(output);
  for (std::string text; std::getline(in, text);) {
    if (text.rfind("level ", 0) != 0) continue;
    std::smatch m;
    if (!std::regex_match(text, m, kLine)) {
      ADD_FAILURE() << "a level line of another shape: " << text;
      continue;
    }
    LevelLine line{std::stoi(m[1]), m[2], m[3] == "won", std::stoi(m[4]), std::stoi(m[5]), std::stoi(m[6]), {},
                   std::stod(m[8])};
    if (m[7] != "none") {
      const std::string ads = m[7];
      for (std::size_t start = 0; start <= ads.size();) {
        std::size_t comma = ads.find(", ", start);
        if (comma == std::string::npos) comma = ads.size();
        line.ads.push_back(ads.substr(start, comma - start));
        start = comma + 2;
      }
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

int CountAds(const LevelLine& line, const std::string& format) {
  return static_cast<int>(std::count(line.ads.begin(), line.ads.end(), format));
}

int CountAds(const std::vector<LevelLine>& lines, const std::string& format) {
  int n = 0;
  for (const LevelLine& line : lines) n += CountAds(line, format);
  return n;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

json ReadJsonFile(const std::string& path) { return json::parse(ReadFile(path), nullptr, false); }

// The last lines of a program's output, for a failure message.
std::string Tail(const std::string& text, std::size_t lines = 30) {
  std::size_t from = text.size();
  for (std::size_t n = 0; n <= lines && from > 0; ++n) from = text.rfind('\n', from - 1);
  return text.substr(from == std::string::npos ? 0 : from);
}

// The step name of a level's progress record, as the client names it.
std::string StepName(int level) {
  char name[24];
  std::snprintf(name, sizeof name, "L%03d", level);
  return name;
}

class TempFolder {
 public:
  TempFolder() {
    char pattern[] = "/tmp/game-levels-XXXXXX";
    if (::mkdtemp(pattern) != nullptr) path_ = pattern;
  }
  ~TempFolder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  [[nodiscard]] const std::string& path() const { return path_; }

 private:
  std::string path_;
};

TEST(GameLevels, TwentyLevelsReachTheTrackerTheFacebookStandInAndTheAttributionReport) {
  const json settings = ReadJsonFile(kSettingsFile);
  ASSERT_TRUE(settings.is_object() && settings.contains("gameId") && settings.contains("levelList")) << kSettingsFile;
  const std::vector<std::string> levelList = settings["levelList"].get<std::vector<std::string>>();
  ASSERT_FALSE(levelList.empty());

  TrackerProcess tracker({.gameId = settings["gameId"].get<std::int64_t>()});
  ASSERT_TRUE(tracker.ok()) << tracker.error();
  TempFolder data;
  ASSERT_FALSE(data.path().empty());
  // The key as an installation keeps it: a file in the data folder, never on the command line.
  std::ofstream(data.path() + "/" + TovanGM::kSecretKeyFileName) << tracker.secretKey() << "\n";

  // A bot that errs now and then loses some levels, so both statuses of a step reach the tracker.
  RunnerProcess runner({"--headless", "--fast", "--levels", std::to_string(kLevels), "--seed", kSeed, "--bot-errors",
                        "0.05", "--data-dir", data.path(), "--tracker-url", tracker.baseUrl(), "--settings",
                        kSettingsFile});
  ASSERT_TRUE(runner.ok()) << runner.error();
  const auto began = std::chrono::steady_clock::now();
  const RunnerProcess::Ended ended = runner.Wait(kRunLimit);
  const double tookSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  const std::string out = runner.stdoutText();
  const std::string err = runner.stderrText();
  ASSERT_TRUE(ended.exited) << ended.why << "\nstdout:\n" << Tail(out) << "\nstderr:\n" << Tail(err);
  ASSERT_EQ(ended.code, 0) << "stdout:\n" << Tail(out) << "\nstderr:\n" << Tail(err);
  std::printf("[          ] %d levels played in %.1f s of wall time\n", kLevels, tookSeconds);

  // ---- What the program told: a line per level, each following from the one before.
  const std::vector<LevelLine> lines = LevelLines(out);
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(kLevels)) << out;
  int won = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const LevelLine& line = lines[i];
    SCOPED_TRACE("level line " + std::to_string(i + 1));
    // A fresh install starts at level 1; a won level leads to the next, a lost one is played again.
    const int expectedNumber = i == 0 ? 1 : lines[i - 1].number + (lines[i - 1].won ? 1 : 0);
    EXPECT_EQ(line.number, expectedNumber);
    const std::size_t index = static_cast<std::size_t>(line.number - 1) % levelList.size();
    EXPECT_EQ(line.levelTemplate, "Levels/Level_" + levelList[index]);
    EXPECT_GE(line.score, 100);
    EXPECT_LE(line.score, 199);
    EXPECT_EQ(line.coins, line.score * line.multiplier);
    EXPECT_GE(line.multiplier, 1);
    // Only the rewarded video multiplies.
    if (line.multiplier > 1) {
      EXPECT_EQ(CountAds(line, "RewardedVideo"), 1) << line.multiplier;
    }
    won += line.won ? 1 : 0;
  }
  EXPECT_GT(won, 0);
  EXPECT_LT(won, kLevels) << "no level was lost: the failed step's report goes untested";
  EXPECT_NE(out.find("runner: " + std::to_string(kLevels) + " level(s) played, " + std::to_string(won) + " won"),
            std::string::npos)
      << Tail(out);

  // ---- Every report of the run is the one player's.
  std::set<std::int64_t> players;
  for (const tracker::StoredReport& report : tracker.StoredReports())
    if (report.playerId) players.insert(*report.playerId);
  EXPECT_EQ(players.size(), 1u) << "the run's reports name several players";

  // ---- Progress: GameStart once, then one step per finished level with its outcome, exactly once
  // (records of the same step and outcome may arrive merged, so their counts are summed).
  {
    SCOPED_TRACE("progress");
    std::map<std::string, int> expected{{"GameStart1", 1}};  // step name + status -> finished attempts
    std::map<std::string, double> lineSeconds;
    for (const LevelLine& line : lines) {
      const std::string key = StepName(line.number) + (line.won ? "1" : "0");
      ++expected[key];
      lineSeconds[key] += line.seconds;
    }
    std::map<std::string, int> stored;
    std::map<std::string, int> storedSeconds;
    for (const json& report : tracker.Reports("updatePlayerProgress")) {
      ASSERT_TRUE(report.contains("progress") && report["progress"].is_array()) << report.dump();
      for (const json& record : report["progress"]) {
        const std::string key =
            record.at("stepName").get<std::string>() + std::to_string(record.at("status").get<int>());
        stored[key] += record.at("stepCount").get<int>();
        storedSeconds[key] += record.at("stepDuration").get<int>();
      }
    }
    EXPECT_EQ(stored, expected);
    // A level's step is timed within its attempts (an ad on screen pauses it), never across them;
    // each record rounds to whole seconds.
    for (const auto& [key, seconds] : lineSeconds) EXPECT_LE(storedSeconds[key], seconds + expected[key]) << key;
  }

  // ---- Session entries: each stored and acknowledged once; their impressions hold every ad shown.
  {
    SCOPED_TRACE("session entries");
    std::map<std::string, int> storedKeys;
    std::map<std::pair<bool, std::string>, int> impressions;  // (counted by the game, format) -> count
    int seconds = 0;
    for (const json& report : tracker.Reports("updateSessionData")) {
      for (const json& entry : report.at("sessionData").at("impressionDataList")) {
        ++storedKeys[entry.at("k").get<std::string>()];
        seconds += entry.at("d").get<int>();
        const json container = json::parse(entry.at("i").get<std::string>(), nullptr, false);
        ASSERT_TRUE(container.is_object()) << entry.dump();
        if (!container.contains("impressionDataList")) continue;
        for (const json& record : container["impressionDataList"])
          impressions[{record.at("n") == "NaN", record.at("f").get<std::string>()}] += record.at("c").get<int>();
      }
    }
    std::map<std::string, int> acknowledged;
    for (const json& report : tracker.Reports("updateSessionDataSuccess")) {
      std::istringstream keys(report.at("keys").get<std::string>());
      for (std::string key; std::getline(keys, key, ',');) ++acknowledged[key];
    }
    ASSERT_FALSE(storedKeys.empty());
    for (const auto& [key, times] : storedKeys) {
      EXPECT_EQ(times, 1) << key;
      EXPECT_EQ(acknowledged[key], 1) << key;
    }
    EXPECT_GT(seconds, 0);
    // The game counts a banner per load, an interstitial ("Fullscreen") and a rewarded video per
    // show; the mediation SDK adds an impression of its network for each.
    EXPECT_GE((impressions[{true, "Banner"}]), 1);
    EXPECT_GE((impressions[{false, "Banner"}]), 1);
    const int interstitials = CountAds(lines, "Interstitial");
    const int rewarded = CountAds(lines, "RewardedVideo");
    EXPECT_EQ((impressions[{true, "Fullscreen"}]), interstitials);
    EXPECT_EQ((impressions[{false, "Interstitial"}]), interstitials);
    EXPECT_EQ((impressions[{true, "Rewarded Video"}]), rewarded);
    EXPECT_EQ((impressions[{false, "Rewarded Video"}]), rewarded);
  }

  // ---- The Facebook stand-in's events file: the first-time events once each, as sent.
  {
    SCOPED_TRACE("facebook events");
    const json facebookSettings = ReadJsonFile(kDataDir + "/facebook.json");
    ASSERT_TRUE(facebookSettings.is_object());
    const std::string file =
        data.path() + "/" + facebookSettings.value("eventsFile", std::string("facebook_events.jsonl"));
    std::map<std::string, int> sent;
    std::istringstream in(ReadFile(file));
    int lineCount = 0;
    for (std::string text; std::getline(in, text); ++lineCount) {
      const json event = json::parse(text, nullptr, false);
      ASSERT_TRUE(event.is_object()) << file << ": " << text;
      if (event.value("sent", false)) ++sent[event.value("event", std::string())];
    }
    ASSERT_GT(lineCount, 0) << file;
    EXPECT_EQ(sent["FB_FirstOpen"], 1);
    EXPECT_EQ(sent["FB_FirstLevelCompleted"], 1);
  }

  // ---- The attribution report: once, with the install's conversion data as the SDK gave it
  // (less the members the bridge leaves out) and the install's AppsFlyer id.
  {
    SCOPED_TRACE("attribution");
    json appsFlyer = ReadJsonFile(kDataDir + "/appsflyer.json");
    ASSERT_TRUE(appsFlyer.is_object());
    const json given = appsFlyer["cases"][appsFlyer.value("conversionCase", std::string())]["conversionData"];
    ASSERT_TRUE(given.is_object()) << "the AppsFlyer settings' case has no conversion data";
    const auto reports = tracker.Reports("updatePlayerAppsFlyerAttributes");
    ASSERT_EQ(reports.size(), 1u);
    const json& stored = reports[0].at("conversionData");
    ASSERT_TRUE(stored.is_object()) << reports[0].dump();
    EXPECT_EQ(stored.value("af_status", json()), given.value("af_status", json()));
    EXPECT_FALSE(stored.value("appsFlyerId", std::string()).empty()) << stored.dump();
    for (const auto& [name, value] : stored.items()) {
      if (name == "appsFlyerId") continue;
      EXPECT_EQ(value, given.value(name, json())) << name;
    }
  }

  // ---- The secret key: sent with every request, written nowhere.
  const std::pair<const char*, std::string> texts[] = {
      {"runner stdout", out}, {"runner stderr", err}, {"tracker stderr", tracker.stderrText()}};
  for (const auto& [where, text] : texts)
    EXPECT_EQ(text.find(tracker.secretKey()), std::string::npos) << where;
}

}  // namespace
