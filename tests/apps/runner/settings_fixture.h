#pragma once
// RunnerSettingsFixture: a world fixture that writes a runner settings file with a level list of
// the test's own into its data folder.

#include <fstream>
#include <string>

#include "tests/support/world_fixture.h"

class RunnerSettingsFixture : public testing_support::WorldFixture {
 protected:
  // `levels` is the JSON text of the level list; gives the file's path.
  std::string WriteSettings(const std::string& levels) {
    const std::string path = dataDir() + "/settings.json";
    std::ofstream(path) << R"({"gameId": 7, "trackerUrl": "http://127.0.0.1:1/tracker", "levelList": )" << levels
                        << "}";
    return path;
  }
};
