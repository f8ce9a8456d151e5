// The whole game headless with the bot, from the repository's data: levels played one after
// another through the game flow and its panels, a line for each; broken level lists refused.

#include "apps/runner/headless_game.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>

#include "apps/runner/game_session.h"
#include "apps/runner/runner_settings.h"
#include "game/player_data.h"
#include "platform/prefs/player_prefs.h"
#include "tests/apps/runner/settings_fixture.h"

namespace {

// Gives each test the whole game as one call: an exit code, with the report in out_ and the
// complaints in err_.
class HeadlessGame : public RunnerSettingsFixture {
 protected:
  // Clears both streams first, so a test that calls it several times can compare the complete text
  // of the last call. The options come by value: the forced flags don't reach the caller's copy.
  int Run(runner::Options options, const runner::RunnerSettings& settings) {
    out_.str("");
    err_.str("");
    options.headless = true;
    options.autoplay = true;
    options.fast = true;
    options.dataDir = dataDir();
    // Nothing listens there: the client fails its handshake and the game starts offline.
    const runner::BackendSettings backend{7, "http://127.0.0.1:1/tracker", "secret"};
    return runner::RunHeadlessGame(options, settings, backend, out_, err_);
  }

  // A failed load is recorded as a test failure and yields default settings, so the caller goes on
  // without touching an empty optional.
  static runner::RunnerSettings Shipped() {
    std::string error;
    auto settings = runner::LoadRunnerSettings(ShippedSettingsPath(), error);
    EXPECT_TRUE(settings.has_value()) << error;
    return settings.value_or(runner::RunnerSettings{});
  }

  std::ostringstream out_, err_;
};

TEST_F(HeadlessGame, ALevelListWithoutTemplatesOrEmptyIsRefusedWithCodeTwo) {
  runner::Options options;
  options.settingsPath = WriteSettings(R"(["Meadow", "Ghost"])");
  // The list played is the one in this struct. The file written above only lends its path to the
  // messages, which is why Ghost can stand alone here though the file also lists Meadow.
  runner::RunnerSettings settings{7, "", {"Ghost"}};
  EXPECT_EQ(Run(options, settings), runner::kGameUnplayable);
  EXPECT_NE(err_.str().find("runner: level 'Ghost' of " + options.settingsPath + " can't be played: "),
            std::string::npos)
      << err_.str();
  settings.levelList.clear();
  EXPECT_EQ(Run(options, settings), runner::kGameUnplayable);
  EXPECT_EQ(err_.str(), "runner: the settings file " + options.settingsPath + " lists no levels\n");

  options.settingsPath = ShippedSettingsPath();
  options.level = "Swamp";
  EXPECT_EQ(Run(options, Shipped()), runner::kGameUnplayable);
  EXPECT_EQ(err_.str(), "runner: there is no level 'Swamp' in the level list\n");
}

TEST_F(HeadlessGame, PlaysLevelsThroughTheFlowWithALineForEachAndKeepsThePlayersValues) {
  runner::Options options;
  options.settingsPath = ShippedSettingsPath();
  options.seed = 3;
  options.levels = 3;
  const runner::RunnerSettings settings = Shipped();
  ASSERT_GE(settings.levelList.size(), 2u);
  ASSERT_EQ(Run(options, settings), runner::kGamePlayed) << err_.str() << out_.str();
  const std::string report = out_.str();
  // "level 1: Levels/Level_Meadow, won, 150 coins (score 150 x1), ads: ..., 41.2 s"
  const std::regex line(R"(level (\d+): Levels/Level_(\w+), (won|lost), (\d+) coins \(score (\d+) x(\d+)\), ads: ([^,\n]+(, [^,\n]+)*), (\d+\.\d) s)");
  // Groups of the pattern: 1 the level's number, 2 its template, 3 the result, 4 the coins, 5 the
  // score, 6 the multiplier.
  int lines = 0, won = 0, coins = 0;
  int expectedLevel = 1;
  for (auto it = std::sregex_iterator(report.begin(), report.end(), line); it != std::sregex_iterator(); ++it) {
    const std::smatch& m = *it;
    ++lines;
    EXPECT_EQ(std::stoi(m[1]), expectedLevel) << m.str();
    // Level numbers go on past the end of the list and wrap round: with two levels listed, level 3
    // is (3 - 1) % 2 = 0, the first again.
    const std::size_t index = static_cast<std::size_t>(expectedLevel - 1) % settings.levelList.size();
    EXPECT_EQ(m[2].str(), settings.levelList[index]) << m.str();
    const int score = std::stoi(m[5]);
    EXPECT_GE(score, 100);
    EXPECT_LE(score, 199);
    // The coins are the score times the multiplier: a score of 150 with x3 has to pay 450.
    EXPECT_EQ(std::stoi(m[4]), score * std::stoi(m[6])) << m.str();
    // Only a win moves on to the next number; after a loss the next line must show the same level
    // again.
    if (m[3] == "won") {
      ++won;
      ++expectedLevel;
    } else {
      EXPECT_EQ(m[6].str(), "1") << "a lost level pays its score as it is: " << m.str();
    }
    coins += std::stoi(m[4]);
  }
  // Lines that don't fit the pattern are skipped by the iterator, so a change in the report's
  // format shows up here as a wrong count.
  EXPECT_EQ(lines, 3) << report;
  EXPECT_NE(report.find("runner: 3 level(s) played, " + std::to_string(won) + " won"), std::string::npos) << report;
  // What the player earned and reached is in the store for the next start.
  EXPECT_EQ(engine::PlayerPrefs::GetInt("CurrencyAmount"), coins);
  // The player begins at level 1, and each win adds one: two wins out of three leave 3.
  EXPECT_EQ(engine::PlayerPrefs::GetInt("PlayerLevel"), 1 + won);
}

TEST_F(HeadlessGame, ALevelStillGoingAtItsTimeOutStopsTheGameWithCodeOne) {
  runner::Options options;
  options.settingsPath = ShippedSettingsPath();
  // Far too short to finish a level, so the time-out is certain to come first.
  options.levelTimeoutSeconds = 1;
  EXPECT_EQ(Run(options, Shipped()), runner::kGameStuck) << err_.str();
  EXPECT_NE(out_.str().find("is still going after its time-out"), std::string::npos) << out_.str();
  EXPECT_NE(out_.str().find(", unfinished, "), std::string::npos) << out_.str();
}

TEST_F(HeadlessGame, AFastRunStartsItsClockAfterTheLastFastRunsEnd) {
  // Times are in microseconds. The stored 1800000000500000 is half a second after this, so the
  // start is one second later still, 1.5 s after it. A stored end that is past, unreadable or too
  // far ahead is ignored and the wall time is used.
  const std::int64_t wall = 1'800'000'000'000'000;
  const struct {
    const char* stored;  // nullptr: nothing stored
    std::int64_t start;
  } cases[] = {
      {nullptr, wall},
      {"1700000000000000", wall},                                          // ended before now
      {"1800000000500000", 1'800'000'001'500'000},                         // ahead: a second after it
      {"not a time", wall},                                                // damaged
      {"9223372036854775807", wall},                                       // absurdly far ahead
      {"1803456000000000", wall},                                          // 40 days ahead
      {"", wall},                                                          // empty text
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored == nullptr ? "none" : c.stored);
    // Removes what the previous case stored; the case with nullptr depends on the key being
    // absent.
    engine::PlayerPrefs::DeleteKey("runnerSimulatedClockEnd");
    if (c.stored != nullptr) engine::PlayerPrefs::SetString("runnerSimulatedClockEnd", c.stored);
    EXPECT_EQ(runner::SimulatedClockStart(wall), c.start);
  }
  // What a run leaves is where the next begins.
  engine::ManualClock clock(wall);
  // An hour in seconds. The next start is a second after the remembered end, hence the 3601 s
  // below.
  clock.Advance(3600);
  runner::RememberSimulatedClockEnd(clock);
  EXPECT_EQ(runner::SimulatedClockStart(wall), wall + 3601LL * 1'000'000);
}

}  // namespace
