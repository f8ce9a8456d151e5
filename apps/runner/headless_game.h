#pragma once
// The game headless, played by the bot (runner --headless, or ./run with no display): frames on
// the real clock paced at 60 a second, or with --fast a manual clock stepped 1/60 s per frame as
// fast as the machine goes; one line per level; until --levels levels have ended, a level is stuck
// at its time-out, or the process is asked to stop (Ctrl-C, SIGTERM), which ends the run as an app
// going away ends: its player values and last session entry saved and sent.
//
//   return runner::RunHeadlessGame(options, settings, backend, std::cout, std::cerr);

#include <ostream>
#include <string>
#include <vector>

#include "apps/runner/backend_reports.h"
#include "apps/runner/options.h"
#include "apps/runner/runner_settings.h"

namespace runner {

// Exit codes of a run.
inline constexpr int kGamePlayed = 0;      // the levels were played (or the run was asked to stop)
inline constexpr int kGameStuck = 1;       // a level still going at its time-out, or the game never started
inline constexpr int kGameUnplayable = 2;  // no levels, a level without a template, or broken scenes

int RunHeadlessGame(const Options& options, const RunnerSettings& settings, const BackendSettings& backend,
                    std::ostream& out, std::ostream& err);

// The folder templates are read from: the one holding the settings file.
[[nodiscard]] std::string TemplateFolderOf(const std::string& settingsPath);

// Every level of the list has a template that loads; else false with a line naming the first
// that does not. Templates are read through engine::Resources.
bool CheckLevelTemplates(const std::vector<std::string>& levelList, const std::string& settingsPath,
                         std::string& error);

}  // namespace runner
