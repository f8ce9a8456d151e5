/*
 * Plays one level at a time with the bot through RunAutoplayLevel and checks the exit code
 * together with the text on the two streams. There are three outcomes: a level that can't be
 * played, one that ended, and one stopped by its time-out. Refusals are explained on the error
 * stream, and results go to the output stream. Every test calls Run, which empties both streams
 * first, so whole messages can be compared after each call.
 */
#include "apps/runner/level_run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "apps/runner/runner_settings.h"
#include "tests/apps/runner/settings_fixture.h"

namespace {

// A settings file and an empty data folder of the test's own, on the fixture's backend and prefs.
class RunnerLevelRun : public RunnerSettingsFixture {
 protected:
  // The level list is passed apart from the options: settingsPath names the file, but the names
  // that count are those in `levels`.
  int Run(runner::Options options, const std::vector<std::string>& levels) {
    out_.str("");
    err_.str("");
    options.autoplay = true;
    options.fast = true;
    return runner::RunAutoplayLevel(options, levels, out_, err_);
  }

  std::ostringstream out_, err_;
};

TEST_F(RunnerLevelRun, ALevelOutsideTheListOrWithoutATemplateIsRefusedWithCodeTwo) {
  runner::Options options;
  options.settingsPath = WriteSettings(R"(["Meadow", "Ghost"])");
  options.level = "Swamp";
  EXPECT_EQ(Run(options, {"Meadow", "Ghost"}), runner::kLevelUnplayable);
  EXPECT_EQ(err_.str(), "runner: there is no level 'Swamp' in the level list of " + options.settingsPath +
                            " (Meadow, Ghost)\n");
  // A refusal leaves the report empty.
  EXPECT_EQ(out_.str(), "");

  // Listed, but the data folder beside the settings has no Levels/Level_Ghost.json.
  options.level = "Ghost";
  EXPECT_EQ(Run(options, {"Meadow", "Ghost"}), runner::kLevelUnplayable);
  EXPECT_EQ(err_.str(), "runner: level 'Ghost' has no template (" + dataDir() + "/Levels/Level_Ghost.json)\n");

  // Without a name the first level of the list is played, so an empty list leaves nothing to
  // choose.
  options.level.clear();
  EXPECT_EQ(Run(options, {}), runner::kLevelUnplayable);
  EXPECT_EQ(err_.str(), "runner: the settings file " + options.settingsPath + " lists no levels\n");
}

TEST_F(RunnerLevelRun, PlaysTheFirstLevelOfTheRepositoryToItsEnd) {
  runner::Options options;
  options.settingsPath = ShippedSettingsPath();
  const std::vector<std::string> levels = ShippedLevelList();
  ASSERT_FALSE(levels.empty());
  // A fixed seed, so that the run doesn't vary from one time to the next.
  options.seed = 3;
  EXPECT_EQ(Run(options, levels), runner::kLevelEnded) << err_.str() << out_.str();
  const std::string report = out_.str();
  // Either side may win: the code says that the level ended, not that the player won it.
  EXPECT_NE(report.find("level " + levels.front() + ": won by "), std::string::npos) << report;
  EXPECT_NE(report.find("player: "), std::string::npos) << report;
  EXPECT_NE(report.find("opponent: "), std::string::npos) << report;
}

TEST_F(RunnerLevelRun, ALevelStillGoingAtTheTimeOutIsUnfinished) {
  runner::Options options;
  options.settingsPath = ShippedSettingsPath();
  const std::vector<std::string> levels = ShippedLevelList();
  ASSERT_FALSE(levels.empty());
  // One second is not enough to reach the finish, so the run has to stop unfinished.
  options.levelTimeoutSeconds = 1;
  EXPECT_EQ(Run(options, levels), runner::kLevelUnfinished) << err_.str();
  EXPECT_NE(out_.str().find(": unfinished after "), std::string::npos) << out_.str();
}

}  // namespace
