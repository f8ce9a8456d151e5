#include "track/tap_tutorial.h"

#include <utility>

#include "platform/core/world.h"
#include "platform/tween/tween_module.h"
#include "track/input_controller.h"

void TapTutorial::Animate(std::function<void()> onComplete, std::string text, float speedMultiplier) {
  // The base always runs at the authored speed; the multiplier only times the hand.
  TutorialBase::Animate(std::move(onComplete), std::move(text), 1);
  engine::RectTransform* hand = HandImage.Get();
  if (hand != nullptr) hand->SetLocalScale(_initialScale);
  if (world().FindObjectOfType<InputController>(/*includeInactive=*/true) != nullptr) {
    const engine::Ref<TapTutorial> self(this);
    pointerDown_ = InputController::PointerDown.Connect([self](engine::Vector2 position) {
      if (TapTutorial* t = self.Get()) t->PointerDown(position);
    });
  }
  if (hand == nullptr) return;
  engine::Tweens(*this)
      .LocalScale(hand, hand->localScale() * kPulseScale, DurationScale(speedMultiplier) * kPulseSeconds)
      .WithEase(engine::Ease::InExpo)
      .WithLoops(-1, engine::LoopType::Yoyo)
      .Unscaled();
}

void TapTutorial::PointerDown(engine::Vector2 /*position*/) {
  pointerDown_.Reset();
  OnFinish();
  if (engine::RectTransform* hand = HandImage.Get()) {
    // Stopped here rather than completed later: completing an endless pulse would leave the hand
    // at whichever end its current loop runs to.
    engine::Tweens(*this).KillByTarget(hand);
    hand->SetLocalScale(_initialScale);
  }
}
