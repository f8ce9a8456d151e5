/*
 * Holds a runner still while it punches and breaks the wall partway through. SuccessState starts
 * two independent routines: Burst handles the effect and the wall, Punch handles the runner. They
 * are timed only by _punchDuration and do not signal each other.
 */
#include "track/character_wall_area.h"

#include "platform/core/game_object.h"
#include "platform/core/log.h"
#include "platform/routine/scheduler.h"
#include "track/animation_controller.h"
#include "track/char_controller.h"
#include "track/narrow_passage.h"
#include "track/timed_action.h"

namespace {
constexpr float kBurstBeforeEnd = 0.5f;  // game seconds between the burst and the end of the punch
}

void CharacterWallArea::FailedState(CharController& charController) {
  narrow_passage::BumpBack(charController, _animationController.Get());
}

void CharacterWallArea::SuccessState(CharController& charController) {
  charController.SetMovementSpeed(0);
  if (AnimationController* driver = _animationController.Get()) driver->TriggerPunching();
  engine::StartRoutine(*this, Burst());
  engine::StartRoutine(*this, Punch(charController));
}

engine::Routine CharacterWallArea::Burst() {
  // With a _punchDuration of 2 this waits 1.5 s, so the wall breaks half a second before the
  // runner moves on.
  co_yield engine::WaitForSeconds(_punchDuration - kBurstBeforeEnd);
  timed_action::SpawnEffect(_hitEffect, transform(), transform().position());
  engine::Explodable* wall = _explodable.Get();
  if (wall == nullptr) {
    engine::Log::Warning("CharacterWallArea '" + name() + "' has no _explodable: no wall bursts");
  } else {
    wall->Explode(0);  // a wall another runner has burst already stays as it is
  }
}

// Each punching runner stands through its own punch.
engine::Routine CharacterWallArea::Punch(engine::Ref<CharController> runner) {
  if (CharController* r = runner.Get()) r->_isPunching = true;
  co_yield engine::WaitForSeconds(_punchDuration);
  // Looked up again because the runner may have been destroyed during the wait.
  CharController* r = runner.Get();
  if (r == nullptr) co_return;
  r->SetDefaultMovementSpeed();
  // Asks this runner for its driver, as _animationController may belong to a later runner by now.
  if (AnimationController* driver = timed_action::DriverOf(*r)) driver->StartRunning();
  r->_isPunching = false;
}
