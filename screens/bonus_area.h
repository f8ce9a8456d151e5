#pragma once
// BonusArea: one area of the reward multiplier's gauge, the angles between its two bounds (in
// degrees, the arrow's z rotation) and the multiplier it pays.

#include <cstdint>

// A label of an area; the multiplier does not act on it.
enum class BonusType : std::int32_t { PointsBonus = 0, BallReward = 1 };

struct BonusArea {
  float BonusAreaStart = 0;  // the upper bound
  float BonusAreaEnd = 0;    // the lower bound
  ::BonusType BonusType = ::BonusType::PointsBonus;
  std::int32_t RewardAmount = 0;

  // Both bounds belong to the area.
  [[nodiscard]] bool IsArrowInArea(float angle) const { return BonusAreaEnd <= angle && angle <= BonusAreaStart; }
  // Degrees from the angle to the nearer bound; 0 inside the area.
  [[nodiscard]] float DistanceTo(float angle) const {
    if (angle > BonusAreaStart) return angle - BonusAreaStart;
    if (angle < BonusAreaEnd) return BonusAreaEnd - angle;
    return 0;
  }
};
