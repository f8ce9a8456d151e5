#pragma once
// Level loading: which template a player level plays, and making a level from its template.
// Level numbers past the end of the list cycle from its first name again.
//
//   const std::string path = LevelTemplatePath({"A", "B", "C"}, 5);  // "Levels/Level_B"
//   LevelLoadResult made = InstantiateLevel(path);
//   if (made.level == nullptr) engine::Log::Error(made.error);

#include <string>
#include <string_view>
#include <vector>

class LevelBehaviour;
namespace engine {
class World;
}

// "Levels/Level_" + the name at index (playerLevel - 1) modulo the list's length; "" for an
// empty list. Levels below 1 wrap backwards (level 0 plays the last name).
[[nodiscard]] std::string LevelTemplatePath(const std::vector<std::string>& levelList, int playerLevel);

struct LevelLoadResult {
  LevelBehaviour* level = nullptr;  // owned by the world
  std::string error;                // set when level is null: names the file and the object
};

// Loads the template at `templatePath` through Resources and instantiates it in `world` (the
// current one when null). A template that does not load, or whose root has no LevelBehaviour,
// gives an error (also written to the log) and leaves nothing in the world.
[[nodiscard]] LevelLoadResult InstantiateLevel(std::string_view templatePath, engine::World* world = nullptr);
