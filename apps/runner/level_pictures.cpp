/*
 * Decides when each of a level's named pictures should be taken. Event methods note the time of a
 * moment, with a negative time meaning not yet, and Due compares these times plus a delay with the
 * present.
 */
#include "apps/runner/level_pictures.h"

#include <algorithm>

namespace runner {

const std::vector<std::string>& LevelPictures::Names() {
  // Due and its table rely on this order by index, and hold references to these strings.
  static const std::vector<std::string> names{"level_start", "level_fat", "level_skinny", "level_end",
                                                "game_over"};
  return names;
}

void LevelPictures::LevelStarted(double now) {
  if (startedAt_ < 0) startedAt_ = now;
}

void LevelPictures::AreaEntered(CharacterState needed, bool passed, double now) {
  if (!passed) return;
  if (needed == CharacterState::Fat && fatAt_ < 0) fatAt_ = now;
  if (needed == CharacterState::Skinny && skinnyAt_ < 0) skinnyAt_ = now;
}

void LevelPictures::FinaleEntered(double now) {
  // The finale stands in for the fat picture only when no fat area was passed before; it then
  // brings its own delay.
  if (fatAt_ >= 0) return;
  fatAt_ = now;
  fatDelay_ = kFinaleDelay;
}

void LevelPictures::GameOverOpened(double now) {
  if (gameOverAt_ < 0) gameOverAt_ = now;
}

bool LevelPictures::Taken(const std::string& name) const {
  return std::find(taken_.begin(), taken_.end(), name) != taken_.end();
}

std::optional<std::string> LevelPictures::Due(double now, bool ended) {
  if (ended && endedAt_ < 0) endedAt_ = now;
  const struct {
    const std::string& name;
    double at;
    double delay;
  } moments[] = {
      {Names()[0], startedAt_, kStartDelay},
      {Names()[1], fatAt_, fatDelay_},
      {Names()[2], skinnyAt_, kInsideDelay},
      {Names()[3], endedAt_, kEndDelay},
      {Names()[4], gameOverAt_, kGameOverDelay},
  };
  // Hands out one name per call and marks it taken at once, so the caller must act on it. Two that
  // fall due together come out on successive calls, in list order.
  for (const auto& m : moments) {
    if (m.at < 0 || now < m.at + m.delay || Taken(m.name)) continue;
    taken_.push_back(m.name);
    return m.name;
  }
  return std::nullopt;
}

std::vector<std::string> LevelPictures::Missing() const {
  std::vector<std::string> missing;
  for (const std::string& name : Names())
    if (!Taken(name)) missing.push_back(name);
  return missing;
}

}  // namespace runner
