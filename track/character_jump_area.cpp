#include "track/character_jump_area.h"

#include "platform/core/log.h"
#include "platform/physics/character_controller.h"
#include "track/animation_controller.h"
#include "track/char_controller.h"

// The jump is written into the runner directly rather than through SetJumpingData: the same
// fields, climbing off and no callback.
void CharacterJumpArea::SuccessState(CharController& charController) {
  const engine::Transform* end = _endPosition.Get();
  const engine::Transform* control = _yOffsetPosition.Get();
  if (end == nullptr || control == nullptr) {
    engine::Log::Warning("CharacterJumpArea '" + name() + "' has no " + (end == nullptr ? "_endPosition" : "_yOffsetPosition") +
                         ": no jump");
    return;
  }
  if (AnimationController* driver = _animationController.Get()) driver->TriggerJumping();
  const engine::Vector3 start = charController.transform().position();
  const engine::Vector3 landing = end->position();
  JumpingData jump;  // offsets stay zero
  jump.StartPosition = start;
  jump.EndPosition = {start.x, landing.y, landing.z};  // in the runner's own lane
  jump.YOffsetPosition = control->position();
  jump.JumpCompleteSecond = _jumpCompleteSecond;

  if (engine::CharacterController* mover = charController.GetCharacterController()) mover->SetEnabled(false);
  charController._jumpTimer = 0;
  charController._isJumping = true;
  charController._isClimbing = false;
  charController._jumpingData = jump;
  charController._onCompleteJump = nullptr;
}
