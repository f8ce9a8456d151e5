/*
 * Lets a runner in the right state knock a bridge down once, and bumps back one in the wrong state
 * until then. SuccessState stops the runner and starts the Headbutt routine, which waits for the
 * impact and calls KnockDown; the fall's completion gives the runner its speed back. _used is
 * shared by all runners, so after the first success later entries do nothing.
 */
#include "track/character_bridge_area.h"

#include "platform/core/log.h"
#include "platform/core/world.h"
#include "platform/routine/scheduler.h"
#include "platform/tween/tween_module.h"
#include "track/animation_controller.h"
#include "track/char_controller.h"
#include "track/narrow_passage.h"
#include "track/timed_action.h"

void CharacterBridgeArea::FailedState(CharController& charController) {
  if (_used) return;
  narrow_passage::BumpBack(charController, _animationController.Get());
}

void CharacterBridgeArea::SuccessState(CharController& charController) {
  if (_used) return;
  _used = true;
  charController.SetMovementSpeed(0);
  if (AnimationController* driver = _animationController.Get()) driver->TriggerHeadbutting();
  // Off for good; contacts still reach a disabled component, so _used is what keeps it quiet.
  SetEnabled(false);
  engine::StartRoutine(*this, Headbutt(charController));
}

// The runner is held as a Ref and fetched again after the wait, since it may be gone by then.
engine::Routine CharacterBridgeArea::Headbutt(engine::Ref<CharController> runner) {
  if (CharController* r = runner.Get()) r->_isPunching = true;  // stands still
  // The impact comes one second before the headbutt's full duration: a duration of 3 strikes after
  // 2 seconds.
  co_yield engine::WaitForSeconds(_headbuttDuration - 1.0f);
  if (engine::Transform* hitPoint = _hitPointTransform.Get()) {
    timed_action::SpawnEffect(_hitEffect, *hitPoint, hitPoint->position());
  } else if (_hitEffect) {
    engine::Log::Warning("CharacterBridgeArea '" + name() + "' has no _hitPointTransform: no impact effect");
  }
  KnockDown(runner);
  // Moves again, at speed 0 until the bridge is down.
  if (CharController* r = runner.Get()) r->_isPunching = false;
}

void CharacterBridgeArea::KnockDown(engine::Ref<CharController> runner) {
  engine::GameObject* bridge = _bridge.Get();
  if (bridge == nullptr) {
    // Nothing to wait for: the runner is not left standing.
    engine::Log::Warning("CharacterBridgeArea '" + name() + "' has no _bridge: nothing falls");
    // SuccessState set the speed to 0 and no tween will complete here, so it must be restored at
    // once.
    if (CharController* r = runner.Get()) r->SetDefaultMovementSpeed();
    return;
  }
  engine::Tweens(*this)
      .Rotation(&bridge->transform(), kFallenRotation, kFallSeconds)
      .WithEase(engine::Ease::OutBounce)
      .OnCompleted([runner] {
        if (CharController* r = runner.Get()) r->SetDefaultMovementSpeed();
      });
}
