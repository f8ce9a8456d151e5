#pragma once
// CharacterJumpArea: a jump for a runner in the right state. On success the runner plays the jump
// trigger and flies a quadratic curve from where it stands to (its own x, the end marker's y and
// z), so it lands in its own lane, through the control marker's position, in
// _jumpCompleteSecond seconds of game time, with no per-state offsets and no completion
// callback. Its mover's collider is off during the flight. A wrong state does nothing: the
// runner keeps running into the obstacle.

#include "platform/core/ref.h"
#include "platform/core/transform.h"
#include "track/character_state_collision.h"

class CharacterJumpArea : public CharacterStateCollision {
 public:
  engine::Ref<engine::Transform> _endPosition;      // editor: the landing marker
  engine::Ref<engine::Transform> _yOffsetPosition;  // editor: the curve's control point
  float _jumpCompleteSecond = 1.5f;                 // seconds of game time

  static void DescribeTemplate(engine::ComponentFields<CharacterJumpArea>& f) {
    f.Field("_endPosition", &CharacterJumpArea::_endPosition)
        .Field("_yOffsetPosition", &CharacterJumpArea::_yOffsetPosition)
        .Field("_jumpCompleteSecond", &CharacterJumpArea::_jumpCompleteSecond);
  }

 protected:
  void SuccessState(CharController& charController) override;
  void FailedState(CharController& /*charController*/) override {}
};
