/*
 * Takes a runner through two stages: a tween carries it to the foot of the wall while its
 * component and mover are off, then the tween's completion switches both on and hands over a
 * climbing jump. Both states of the entry test end up in Climb, and the runner's body state only
 * picks the offset.
 */
#include "track/character_climb_area.h"

#include "platform/core/log.h"
#include "platform/physics/character_controller.h"
#include "platform/tween/tween_module.h"
#include "track/animation_controller.h"
#include "track/char_controller.h"

void CharacterClimbArea::Climb(CharController& runner) {
  // Both markers are checked before anything is switched off: a return after the freeze would
  // leave the runner disabled, as only the tween's completion enables it again.
  if (_endPosition.Get() == nullptr || _yOffsetPosition.Get() == nullptr) {
    engine::Log::Warning("CharacterClimbArea '" + name() + "' has no " +
                         (_endPosition.Get() == nullptr ? "_endPosition" : "_yOffsetPosition") + ": no climb");
    return;
  }
  runner.SetEnabled(false);
  if (engine::CharacterController* mover = runner.GetCharacterController()) mover->SetEnabled(false);
  if (AnimationController* driver = _animationController.Get()) {
    driver->TriggerJumping();
    driver->StartMonkeyBarMoving();
  }
  const engine::Ref<CharacterClimbArea> self(this);
  const engine::Ref<CharController> climber(runner);
  engine::Tweens(*this)
      .Position(&runner.transform(), transform().position() + OffsetFor(runner.GetCurrentState()), kApproachSeconds)
      .OnCompleted([self, climber] {
        // Half a second of game time has passed, so area and runner are looked up again; either
        // may be gone by now.
        const CharacterClimbArea* area = self.Get();
        CharController* r = climber.Get();
        if (r == nullptr) return;
        r->SetEnabled(true);
        if (engine::CharacterController* mover = r->GetCharacterController()) mover->SetEnabled(true);
        // Without its area the runner simply runs on from the foot of the wall.
        if (area != nullptr) area->StartClimbingJump(*r);
      });
}

void CharacterClimbArea::StartClimbingJump(CharController& runner) const {
  const engine::Transform* end = _endPosition.Get();
  const engine::Transform* control = _yOffsetPosition.Get();
  if (end == nullptr || control == nullptr) return;
  JumpingData climb;
  climb.StartPosition = transform().position();
  // The x is read after the approach, so it includes the offset chosen at the start: area x 1 and
  // offset x 0.5 end the climb at x 1.5.
  climb.EndPosition = {runner.transform().position().x, end->position().y, end->position().z};
  climb.YOffsetPosition = control->position();
  climb.JumpCompleteSecond = _climbCompleteSecond;
  climb.OffsetForSkinny = _offsetForSkinny;
  climb.OffsetForFit = _offsetForFit;
  climb.OffsetForFat = _offsetForFat;
  runner.SetJumpingData(climb, /*climbing=*/true, nullptr);
}

// Skinny leaves the switch, so its offset also serves as the fallback.
engine::Vector3 CharacterClimbArea::OffsetFor(CharacterState state) const {
  switch (state) {
    case CharacterState::Fat: return _offsetForFat;
    case CharacterState::Fit: return _offsetForFit;
    case CharacterState::Skinny: break;
  }
  return _offsetForSkinny;
}
