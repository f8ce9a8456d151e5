#pragma once
// CharacterRailSlideArea: a curved rail that a runner in the right state slides along and is
// flung off by physics.
//   right state at entry: the runner is snapped to the start marker and follows the quadratic
//       curve start -> control marker -> (its own x, the end marker's y and z) in
//       _jumpCompleteSecond seconds of game time, rolling (see runner_rolling.h), its mover off.
//       At the end of the curve it is handed to physics: the mover stays off, the runner's
//       Rigidbody turns dynamic, the colliders of that body (other than the mover) come on, and
//       the impulse _addForce is applied.
//   wrong state:      nothing; the runner runs on without the rail
//   a change to a state other than the demanded one: the runner's jump stops where it is (it
//       drops off the rail) and it stops rolling
//   leaving:          nothing; the subscription to the runner's state changes stays for the
//       rest of the level, so the last rule holds after the rail too
// Level content ends the flight: EnableCharController (an EventTrigger action on the landing
// floor, "EnableCharController" aimed at the rail's object) gives the runner its mover back,
// switches the body's colliders off, makes the body kinematic again and stops the roll.
//
// The flight needs a Rigidbody next to the runner's mover, kinematic while running, and a
// solid collider of that body, switched off while running (the mover's capsule is not part of
// the body, and an extra collider on all the time would enter every trigger a second time). A
// runner without a Rigidbody is not flung: it keeps its mover and drops from the end of the curve,
// with a warning.
//
//   {"type": "CharacterRailSlideArea", "_needCharacterState": "Skinny", "_startPosition": {"ref": "start"},
//    "_endPosition": {"ref": "end"}, "_yOffsetPosition": {"ref": "dip"}, "_jumpCompleteSecond": 1.2,
//    "_addForce": [0, 6, 8]}

#include "platform/core/math.h"
#include "platform/core/ref.h"
#include "platform/core/transform.h"
#include "track/character_state_collision.h"

class CharacterRailSlideArea : public CharacterStateCollision {
 public:
  engine::Ref<engine::Transform> _startPosition;    // editor: where the runner is snapped to
  engine::Ref<engine::Transform> _endPosition;      // editor: the end of the curve
  engine::Ref<engine::Transform> _yOffsetPosition;  // editor: the curve's control point
  float _jumpCompleteSecond = 1.5f;                 // seconds of game time along the curve
  engine::Vector3 _addForce;  // editor: the impulse at the end of the curve (mass x units per second, world axes)
  float _rollingSpeed = 60;   // degrees per 0.1 s of the hips' spin

  // The last runner gets its mover back: the mover on, the body's other colliders off, the body
  // kinematic, the roll stopped. Nothing when no runner has come.
  void EnableCharController();

  static void DescribeTemplate(engine::ComponentFields<CharacterRailSlideArea>& f) {
    f.Field("_startPosition", &CharacterRailSlideArea::_startPosition)
        .Field("_endPosition", &CharacterRailSlideArea::_endPosition)
        .Field("_yOffsetPosition", &CharacterRailSlideArea::_yOffsetPosition)
        .Field("_jumpCompleteSecond", &CharacterRailSlideArea::_jumpCompleteSecond)
        .Field("_addForce", &CharacterRailSlideArea::_addForce)
        .Field("_rollingSpeed", &CharacterRailSlideArea::_rollingSpeed);
  }

 protected:
  void SuccessState(CharController& charController) override;
  void FailedState(CharController& /*charController*/) override {}
  void ChangeFormInObstacle(CharacterState characterState) override;
  // Keeps the subscription: no base exit handling.
  void OnTriggerExit(engine::Collider& /*other*/) override {}

 private:
  // The end of the curve: the runner is handed to physics.
  void Fling(CharController& runner) const;
};
