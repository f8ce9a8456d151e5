#pragma once
// The level of a list that instantiates the most objects: the one the game's and the window's
// benchmarks measure. Templates are read with the registry Resources has (the caller sets up the
// platform's and the track's types first).

#include <cstddef>
#include <string>
#include <vector>

#include "platform/core/clock.h"
#include "platform/core/world.h"
#include "track/level_loading.h"

namespace bench {

struct LargestLevel {
  std::string name;  // empty, with `error` set, when a level can't be made
  std::size_t objects = 0;
  std::string error;
};

inline LargestLevel FindLargestLevel(const std::vector<std::string>& levels) {
  LargestLevel largest;
  for (const std::string& level : levels) {
    engine::ManualClock clock;
    engine::World world(clock);
    const std::size_t before = world.ObjectCount();
    const LevelLoadResult made = InstantiateLevel("Levels/Level_" + level, &world);
    if (made.level == nullptr) {
      largest.name.clear();
      largest.error = made.error;
      return largest;
    }
    const std::size_t objects = world.ObjectCount() - before;
    if (objects > largest.objects) {
      largest.objects = objects;
      largest.name = level;
    }
  }
  if (largest.name.empty()) largest.error = "the settings list no levels";
  return largest;
}

}  // namespace bench
