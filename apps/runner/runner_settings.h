#pragma once
// The game's settings file (data/settings.json): game id, the tracking server's address and the
// level list (names in play order; "Levels/Level_" + name is a level's template).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace runner {

struct RunnerSettings {
  std::int32_t gameId = 0;
  std::string trackerUrl;
  std::vector<std::string> levelList;  // empty when the file has none
};

// Nullopt and a line for the user when the file is missing or a member is wrong.
std::optional<RunnerSettings> LoadRunnerSettings(const std::string& path, std::string& error);

// Whether the URL's host is this machine (127.0.0.0/8, ::1 or localhost).
[[nodiscard]] bool IsLoopbackUrl(const std::string& url);

}  // namespace runner
