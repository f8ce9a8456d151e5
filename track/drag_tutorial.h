#pragma once
// DragTutorial: a hand sweeping 120 units right and back, then left and back, for ever, until a
// drag begins (the input controller's DragBegin). The sweep runs on real time.

#include "platform/core/event.h"
#include "platform/core/math.h"
#include "track/tutorial_base.h"

class DragTutorial : public TutorialBase {
 public:
  static constexpr float kMove = 120;           // the hand's anchored x, parent units (pixels)
  static constexpr float kSweepSeconds = 0.5f;  // real seconds one way at multiplier 1

  void Animate(std::function<void()> onComplete, std::string text, float speedMultiplier) override;
  // The drag began (its press position, pixels): finishes the tutorial.
  void OnDrag(engine::Vector3 direction);

 private:
  void Sweep();

  float move_ = kMove;
  float sweepSeconds_ = kSweepSeconds;
  engine::ScopedSubscription dragBegin_;
};
