#pragma once
// One level played headless by the autoplay bot (runner --level NAME --autoplay [--fast]):
// the game's UI and the level template "Levels/Level_" + NAME, read from the folder of the
// settings file, in a world of their own. On the real clock frames are paced at 60 a second;
// with --fast a manual clock is stepped 1/60 s per frame as fast as the machine goes. At the end
// it prints who won, how the level ended, the time, the opponent and the areas passed and failed.
//
//   std::string error;
//   const auto settings = runner::LoadRunnerSettings(options.settingsPath, error);
//   return runner::RunAutoplayLevel(options, settings->levelList, std::cout, std::cerr);

#include <ostream>
#include <string>
#include <vector>

#include <optional>

#include "apps/runner/backend_demo.h"
#include "apps/runner/options.h"

namespace runner {

// Exit codes of a level run.
inline constexpr int kLevelEnded = 0;       // won or lost
inline constexpr int kLevelUnfinished = 1;  // still going at the time-out
inline constexpr int kLevelUnplayable = 2;  // not in the level list, no template, or a broken one

// Plays options.level (the first name of the list when none is given) and writes the report to
// `out`, errors to `err`. With back-end settings the tracking client boots in the level's world,
// reports the level's step, and the run ends once the tracker took its reports (see
// BackendDemo::Settle). Returns one of the codes above.
int RunAutoplayLevel(const Options& options, const std::vector<std::string>& levelList, std::ostream& out,
                     std::ostream& err, const std::optional<BackendSettings>& backend = std::nullopt);

// The folder templates are read from: the one holding the settings file.
[[nodiscard]] std::string TemplateFolderOf(const std::string& settingsPath);

}  // namespace runner
