#pragma once
// LevelPictures: when to take the five pictures of a level that the README and the window tests
// show: its start (the runners at the line, the tap tutorial up), the player's runner inside an
// area it passes Fat, inside one it passes Skinny, the end (the runner at the finish) and the
// game-over panel that follows (the score and the multiplier, before the player claims). Each
// is taken once, the first time its moment comes; `Due` names the picture to take now. The wall
// finale, which turns the runner Fat, counts as an area passed Fat.
//
//   LevelPictures pictures;
//   run.OnPlayerArea([&](CharacterState needed, bool passed) { pictures.AreaEntered(needed, passed, realNow); });
//   each frame: if (auto name = pictures.Due(realNow, run.Done())) save(*name);

#include <optional>
#include <string>
#include <vector>

#include "track/character_state.h"

namespace runner {

class LevelPictures {
 public:
  static constexpr double kStartDelay = 0.5;   // real seconds after the level starts (the cover is gone)
  static constexpr double kInsideDelay = 0.9;  // real seconds after the runner enters the area
  static constexpr double kFinaleDelay = 0.6;  // real seconds after the runner enters the finale
  static constexpr double kEndDelay = 0.5;     // real seconds after the level ends (before its panel)
  static constexpr double kGameOverDelay = 1.3;  // real seconds after the game-over panel opens

  // The names of the pictures, in the order they usually come.
  static const std::vector<std::string>& Names();

  void LevelStarted(double now);
  void AreaEntered(CharacterState needed, bool passed, double now);
  void FinaleEntered(double now);
  void GameOverOpened(double now);
  // The picture whose moment has come at `now` (real seconds of the world), if any; each name comes once.
  // `ended`: the level is over (its end is timed from the first call that says so).
  [[nodiscard]] std::optional<std::string> Due(double now, bool ended);
  // Every picture has been taken.
  [[nodiscard]] bool Complete() const { return taken_.size() == Names().size(); }
  // The names not taken yet.
  [[nodiscard]] std::vector<std::string> Missing() const;

 private:
  bool Taken(const std::string& name) const;

  double startedAt_ = -1;
  double fatAt_ = -1;
  double fatDelay_ = kInsideDelay;
  double skinnyAt_ = -1;
  double endedAt_ = -1;
  double gameOverAt_ = -1;
  std::vector<std::string> taken_;
};

}  // namespace runner
