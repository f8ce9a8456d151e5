/*
 * Runs a tutorial as a wait on a flag: Animate clears IsClicked and registers a condition,
 * OnFinish sets the flag, and the next check of that condition hides the object and calls back.
 */
#include "track/tutorial_base.h"

#include <cmath>
#include <utility>

#include "foundation/coroutine_controller.h"
#include "platform/core/game_object.h"
#include "platform/core/log.h"
#include "platform/tween/tween_module.h"

void TutorialBase::Animate(std::function<void()> onComplete, std::string text, float speedMultiplier) {
  // Cleared before the wait is registered; a flag left set by an earlier run would end the new
  // wait at once.
  IsClicked = false;
  gameObject().SetActive(true);
  SpeedMultiplier = speedMultiplier;
  if (!text.empty())
    if (engine::Text* caption = Text.Get()) caption->SetText(std::move(text));
  // The wait outlives nothing: a tutorial destroyed while waiting ends it without calling back.
  const engine::Ref<TutorialBase> self(this);
  TovanCoroutine::CoroutineController::DoAfterCondition(
      [self] {
        const TutorialBase* t = self.Get();
        return t == nullptr || t->IsClicked;
      },
      [self, onComplete = std::move(onComplete)] {
        TutorialBase* t = self.Get();
        if (t == nullptr) return;
        // Hidden before onComplete runs, so a callback that starts this same tutorial again does
        // not have it hidden afterwards.
        t->gameObject().SetActive(false);
        if (engine::RectTransform* hand = t->HandImage.Get()) engine::Tweens(*t).KillByTarget(hand, /*complete=*/true);
        if (onComplete) onComplete();
      });
}

void TutorialBase::OnFinish() { IsClicked = true; }

float TutorialBase::DurationScale(float speedMultiplier) const {
  // The negated comparison also catches NaN, for which every ordering test is false.
  if (!(speedMultiplier > 0) || !std::isfinite(speedMultiplier)) {
    engine::Log::Warning(name() + ": a tutorial speed multiplier must be a positive number; 1 is used");
    return 1;
  }
  // A factor for durations: a multiplier of 2 gives 0.5, half the time.
  return 1 / speedMultiplier;
}
