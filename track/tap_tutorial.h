#pragma once
// TapTutorial: a pulsing hand that waits for the first touch anywhere (the input controller's
// PointerDown). The pulse runs on real time, so it goes on in a paused game; the hand's scale is
// set back to _initialScale when the touch comes and when the tutorial starts again.

#include "platform/core/event.h"
#include "platform/core/math.h"
#include "track/tutorial_base.h"

class TapTutorial : public TutorialBase {
 public:
  static constexpr float kPulseScale = 0.6f;     // of the hand's scale at its smallest
  static constexpr float kPulseSeconds = 0.4f;   // real seconds per half pulse at multiplier 1

  void Animate(std::function<void()> onComplete, std::string text, float speedMultiplier) override;
  // The touch (pixels): finishes the tutorial.
  void PointerDown(engine::Vector2 position);

  static void DescribeTemplate(engine::ComponentFields<TapTutorial>& f) {
    f.Field("_initialScale", &TapTutorial::_initialScale);
  }

  engine::Vector3 _initialScale{1, 1, 1};

 private:
  engine::ScopedSubscription pointerDown_;
};
