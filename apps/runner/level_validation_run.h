#pragma once
// One run of a level validation, and the list of a level's areas it counts failures by.
//
// A run plays the level once in a fresh world on a manual clock stepped 1/60 s a frame: the
// game's random source and the bot seeded from the run's seeds, the preferences emptied and the
// game's process-wide state reset first, the opponents' IQ set before the race starts. What it
// came to depends on nothing but the run. The templates are read through engine::Resources,
// which the caller has pointed at the level folder with the game's types (ScopedTemplates).
//
//   std::vector<std::string> areas;
//   if (!runner::ListLevelAreas("Meadow", areas, error)) ...
//   const runner::ValidationOutcome outcome = runner::PlayValidationRun(plan.Run(i), "Meadow", areas, 300);

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "apps/runner/level_validation_plan.h"

namespace runner {

struct ValidationOutcome {
  bool started = false;  // the level was made; else `error` says why
  bool ended = false;    // the level raised Completed; else it was still going at the time-out
  bool won = false;
  // The opponent touched the finish line or entered the wall finale before the level ended:
  // it got to the end of the track (it was first there: the ending freezes the other runner).
  bool opponentFinished = false;
  double gameSeconds = 0;  // from the tap that starts the race to the level's end (or the time-out)
  std::int64_t frames = 0;
  // The player's failed entries per area of the level's list (ListLevelAreas), and those in
  // areas the list does not name.
  std::vector<std::uint32_t> failed;
  std::uint32_t failedElsewhere = 0;
  std::string error;
};

// The state-testing areas of the level as it places them ("Jump at 20"; see
// AutoplayRun::PlacedName), each name once, in the order of where they start along the track.
// Made from the level instantiated once in a world of its own; false with why (naming the
// level's file) when it does not load.
bool ListLevelAreas(const std::string& level, std::vector<std::string>& areas, std::string& error);

// `everyFrame` (may be empty) is called after each frame with the frames played so far.
ValidationOutcome PlayValidationRun(const ValidationRun& run, const std::string& level,
                                    const std::vector<std::string>& areas, double timeoutSeconds,
                                    const std::function<void(std::int64_t frames)>& everyFrame = {});

}  // namespace runner
