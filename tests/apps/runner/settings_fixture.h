#pragma once
// RunnerSettingsFixture: a world fixture that writes a runner settings file with a level list of
// the test's own into its data folder; the game's process-wide state is fresh for each test.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "apps/runner/game_reset.h"
#include "apps/runner/runner_settings.h"
#include "tests/support/world_fixture.h"

// The repository's own settings file, data/settings.json beside the tests folder.
inline std::string ShippedSettingsPath() {
  return (std::filesystem::path(__FILE__).parent_path().parent_path().parent_path().parent_path() / "data" /
          "settings.json")
      .string();
}

// Its level list; empty (with a failure recorded) when the file can't be read.
inline std::vector<std::string> ShippedLevelList() {
  std::string error;
  const auto settings = runner::LoadRunnerSettings(ShippedSettingsPath(), error);
  EXPECT_TRUE(settings.has_value()) << error;
  return settings ? settings->levelList : std::vector<std::string>{};
}

class RunnerSettingsFixture : public testing_support::WorldFixture {
 protected:
  RunnerSettingsFixture() { runner::ResetGameState(); }
  ~RunnerSettingsFixture() override { runner::ResetGameState(); }

  // `levels` is the JSON text of the level list; gives the file's path.
  std::string WriteSettings(const std::string& levels) {
    const std::string path = dataDir() + "/settings.json";
    std::ofstream(path) << R"({"gameId": 7, "trackerUrl": "http://127.0.0.1:1/tracker", "levelList": )" << levels
                        << "}";
    return path;
  }
};
