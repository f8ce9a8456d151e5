#pragma once
// Command-line options of the runner.

#include <optional>
#include <string>
#include <vector>

namespace runner {

struct Options {
  std::string dataDir = ".";  // where the preference store and device files live
  std::optional<unsigned> seed;
  bool debugLogs = false;  // turns on the SDK loggers
  std::string settingsPath = "data/settings.json";
  std::string trackerUrl;  // overrides the settings file's
  // Without a window; the bot plays.
  bool headless = false;
  // The bot plays instead of the person at the window (or headless).
  bool autoplay = false;
  double botErrorRate = 0;  // 0..1: the share of the bot's decisions that press a wrong button
  std::string level;                 // a name of the settings file's level list to start at; empty: the stored level
  int levels = 0;                    // levels to play before the game stops; 0: no end
  bool fast = false;                 // a manual clock stepped 1/60 s a frame instead of real time
  double levelTimeoutSeconds = 300;  // game seconds after which a level counts as stuck
  // The window: its size in screen coordinates (0: fitted to the desktop) and full screen.
  int windowWidth = 0;
  int windowHeight = 0;
  bool fullScreen = false;
  // Pictures of the level at its start, in an area Fat and in one Skinny, at its end and of its
  // game-over panel, written as PNG files into this folder; the game stops after that level.
  std::string screenshotDir;
  // Every level of the list played by the bot, headless, many times for each opponent IQ and
  // each bot error rate; a table, a CSV file and a picture of the win rates (level_validation.h).
  bool validateLevels = false;
  int validationRuns = 20;                               // runs per level, IQ and error rate
  std::vector<int> validationIqs{0, 50, 80, 100};        // the opponent's IQ, 0..100
  std::vector<double> validationErrorRates{0, 0.1, 0.3};  // the bot's error rate, 0..1
  int validationJobs = 0;                                // worker processes; 0: one per core
  std::string validationOut;  // folder of the CSV file and the picture; empty: <dataDir>/validation
  bool help = false;
};

// Parses argv; on a bad flag returns nullopt and sets `error` to a line for the user.
std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string& error);
const char* Usage();

}  // namespace runner
