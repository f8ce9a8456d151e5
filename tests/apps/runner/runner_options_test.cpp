/*
 * Checks how the runner turns command-line flags into options and a JSON settings file into
 * settings. Both entry points return an optional and take an error string by reference, so the
 * tests assert that a value is there before dereferencing it, and print the error if it is not.
 * Accepted input is checked field by field, while rejected input must give no value and exactly
 * the expected message. The settings tests write their files through a shared fixture before
 * loading them.
 */
#include "apps/runner/options.h"

#include <gtest/gtest.h>

#include <fstream>

#include "apps/runner/runner_settings.h"
#include "tests/apps/runner/settings_fixture.h"

namespace {

TEST(RunnerOptions, ReadsTheLevelRunFlags) {
  std::string error;
  const auto parsed = runner::ParseOptions(
      {"--autoplay", "--level", "Meadow", "--fast", "--seed", "9", "--level-timeout", "60", "--levels", "12", "--bot-errors", "0.25"}, error);
  ASSERT_TRUE(parsed.has_value()) << error;
  EXPECT_TRUE(parsed->autoplay);
  EXPECT_EQ(parsed->level, "Meadow");
  EXPECT_TRUE(parsed->fast);
  EXPECT_EQ(parsed->seed, 9u);
  EXPECT_EQ(parsed->levelTimeoutSeconds, 60);
  EXPECT_EQ(parsed->levels, 12);
  // Exact comparison works here because 0.25 is a power of two and has no rounding error in binary
  // floating point.
  EXPECT_EQ(parsed->botErrorRate, 0.25);

  // Headless, or as fast as the machine goes, the bot plays.
  for (const char* flag : {"--headless", "--fast"}) {
    const auto botPlays = runner::ParseOptions({flag}, error);
    ASSERT_TRUE(botPlays.has_value()) << error;
    EXPECT_TRUE(botPlays->autoplay) << flag;
  }

  const auto window = runner::ParseOptions({"--level", "Quarry", "--window", "720x1280", "--screenshots", "shots"}, error);
  ASSERT_TRUE(window.has_value()) << error;
  EXPECT_FALSE(window->headless);
  EXPECT_EQ(window->level, "Quarry");
  EXPECT_EQ(window->windowWidth, 720);
  EXPECT_EQ(window->windowHeight, 1280);
  EXPECT_EQ(window->screenshotDir, "shots");

  // No flags at all pins the defaults. The 0 for levels lies outside the 1 to 1000000 that the
  // flag's error message allows, and a window width of 0 likewise stands for no size given.
  const auto plain = runner::ParseOptions({}, error);
  ASSERT_TRUE(plain.has_value()) << error;
  EXPECT_FALSE(plain->headless);
  EXPECT_EQ(plain->windowWidth, 0);
  EXPECT_FALSE(plain->autoplay);
  EXPECT_TRUE(plain->level.empty());
  EXPECT_FALSE(plain->fast);
  EXPECT_EQ(plain->levelTimeoutSeconds, 300);
  EXPECT_EQ(plain->levels, 0);
}

TEST(RunnerOptions, BadLevelRunFlagsGiveOneClearLine) {
  // Each row pairs arguments with the whole message, so rewording an error means changing its row.
  // A flag with nothing after it and a flag followed by an empty string are separate cases:
  // "--level" gives "needs a value", but "--level" with "" gives "needs the name of a level".
  const struct {
    std::vector<std::string> args;
    std::string error;
  } cases[] = {
      {{"--autoplay", "--level"}, "--level needs a value"},
      {{"--autoplay", "--level", ""}, "--level needs the name of a level"},
      {{"--levels"}, "--levels needs a value"},
      {{"--bot-errors", "1.5"}, "--bot-errors takes a share from 0 to 1, not '1.5'"},
      {{"--levels", "-1"}, "--levels takes a number of levels from 1 to 1000000, not '-1'"},
      {{"--levels", "2000000"}, "--levels takes a number of levels from 1 to 1000000, not '2000000'"},
      {{"--headless", "--autoplay", "--screenshots", "x"},
       "--window, --fullscreen and --screenshots need the window, not --headless"},
      {{"--window", "0x960"}, "--window takes a size such as 540x960, not '0x960'"},
      {{"--window", "540"}, "--window takes a size such as 540x960, not '540'"},
      {{"--window", "540x960x2"}, "--window takes a size such as 540x960, not '540x960x2'"},
      {{"--window", "99999x960"}, "--window takes a size such as 540x960, not '99999x960'"},
      {{"--screenshots", ""}, "--screenshots needs a folder"},
      {{"--autoplay", "--level-timeout", "0"},
       "--level-timeout takes a number of seconds above 0 and at most 3600, not '0'"},
      {{"--autoplay", "--level-timeout", "4000"},
       "--level-timeout takes a number of seconds above 0 and at most 3600, not '4000'"},
      {{"--autoplay", "--level-timeout", "soon"},
       "--level-timeout takes a number of seconds above 0 and at most 3600, not 'soon'"},
  };
  for (const auto& c : cases) {
    // A fresh string per row keeps a message left by an earlier row from satisfying this one.
    std::string error;
    // The last argument labels a failure, so every row needs at least one argument.
    EXPECT_FALSE(runner::ParseOptions(c.args, error).has_value()) << c.args.back();
    EXPECT_EQ(error, c.error);
  }
}

// A settings file in a folder of the test's own.
using RunnerSettingsFile = RunnerSettingsFixture;

TEST_F(RunnerSettingsFile, CarriesTheLevelList) {
  std::string error;
  const auto settings = runner::LoadRunnerSettings(WriteSettings(R"(["Meadow", "Dunes"])"), error);
  ASSERT_TRUE(settings.has_value()) << error;
  // The extra parentheses keep the macro from splitting its arguments at the comma inside the
  // braces.
  EXPECT_EQ(settings->levelList, (std::vector<std::string>{"Meadow", "Dunes"}));

  // The list is optional: the demo runs without one.
  const std::string without = dataDir() + "/without.json";
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before the loader reads it.
  std::ofstream(without) << R"({"gameId": 7, "trackerUrl": "http://127.0.0.1:1/tracker"})";
  const auto plain = runner::LoadRunnerSettings(without, error);
  ASSERT_TRUE(plain.has_value()) << error;
  EXPECT_TRUE(plain->levelList.empty());

  // The three bad values are a bare string instead of a list, a list with an empty name, and a
  // list holding a number.
  for (const char* bad : {R"("Meadow")", R"(["Meadow", ""])", R"([3])"}) {
    const std::string path = WriteSettings(bad);
    EXPECT_FALSE(runner::LoadRunnerSettings(path, error).has_value()) << bad;
    EXPECT_EQ(error, "the settings file " + path + " needs \"levelList\" to be a list of level names");
  }
}

}  // namespace
