// The runner program as a person starts it, on a machine without a display: one clear line, then
// the bot plays headless; and the window's flags refused before anything opens.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>

#include "tests/apps/runner/settings_fixture.h"

namespace {

struct Ran {
  int code = -1;
  std::string output;  // stdout and stderr together
};

// Runs the program with the given environment prefix and arguments through the shell.
Ran RunRunner(const std::string& environment, const std::string& args) {
  const std::string command = environment + " '" + std::string(RUNNER_BINARY) + "' " + args + " 2>&1";
  Ran ran;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return ran;
  std::array<char, 4096> buffer{};
  while (const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe)) ran.output.append(buffer.data(), n);
  const int status = ::pclose(pipe);
  ran.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return ran;
}

using RunnerProgram = testing_support::WorldFixture;

TEST_F(RunnerProgram, WithoutADisplayItSaysSoAndTheBotPlaysHeadless) {
  const std::string args = "--data-dir '" + dataDir() + "' --settings '" + ShippedSettingsPath() + "' --level Meadow --seed 7 --levels 1 --autoplay --fast";
  for (const char* environment : {"env -u DISPLAY -u WAYLAND_DISPLAY", "env -u WAYLAND_DISPLAY DISPLAY=:59999"}) {
    SCOPED_TRACE(environment);
    const Ran ran = RunRunner(environment, args);
    EXPECT_EQ(ran.code, 0) << ran.output;
    EXPECT_NE(ran.output.find("no display to open a window on"), std::string::npos) << ran.output;
    EXPECT_NE(ran.output.find("; the bot plays headless instead"), std::string::npos) << ran.output;
    EXPECT_NE(ran.output.find("level 1: Levels/Level_Meadow, won, "), std::string::npos) << ran.output;
    EXPECT_NE(ran.output.find("runner: 1 level(s) played, 1 won"), std::string::npos) << ran.output;
  }
  // Pictures need the window: no fallback, a failure.
  const Ran shots = RunRunner("env -u DISPLAY -u WAYLAND_DISPLAY", args + " --autoplay --screenshots '" + dataDir() + "/shots'");
  EXPECT_EQ(shots.code, 1) << shots.output;
  EXPECT_NE(shots.output.find("; no pictures without a window"), std::string::npos) << shots.output;
}

TEST_F(RunnerProgram, BadWindowFlagsAreRefusedWithUsage) {
  const struct {
    const char* args;
    const char* line;
  } cases[] = {
      {"--window 0x960", "runner: --window takes a size such as 540x960, not '0x960'"},
      {"--window 540x", "runner: --window takes a size such as 540x960, not '540x'"},
      {"--headless --fullscreen", "runner: --window, --fullscreen and --screenshots need the window, not --headless"},
      {"--levels 0", "runner: --levels takes a number of levels from 1 to 1000000, not '0'"},
      {"--levels many", "runner: --levels takes a number of levels from 1 to 1000000, not 'many'"},
  };
  for (const auto& c : cases) {
    const Ran ran = RunRunner("env -u DISPLAY", std::string("--data-dir '") + dataDir() + "' " + c.args);
    EXPECT_EQ(ran.code, 2) << c.args;
    EXPECT_EQ(ran.output.rfind(std::string(c.line) + "\nusage: runner", 0), 0u) << ran.output;
  }
  const Ran help = RunRunner("env -u DISPLAY", "--help");
  EXPECT_EQ(help.code, 0);
  for (const char* flag : {"--autoplay", "--levels N", "--level NAME", "--window WxH", "--fullscreen", "--screenshots DIR", "--headless"})
    EXPECT_NE(help.output.find(flag), std::string::npos) << flag;
}

}  // namespace
