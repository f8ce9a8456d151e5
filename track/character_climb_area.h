#pragma once
// CharacterClimbArea: a climbing wall with a monkey-bar approach. Every runner that enters climbs,
// whatever its state; the state decides how far it gets (the climbing cut-offs of
// CharController: a Fat runner lets go at 30 % of the climb, a Skinny one at 65 %, only a Fit
// one reaches the top).
//   1. The runner stands frozen (its component and its mover off) and plays the jump trigger and
//      the monkey-bar gait.
//   2. It is moved in 0.5 s of game time to the area's own position plus the offset of its state.
//   3. There it gets its component and mover back and starts a climbing jump: from the area's
//      position through the control marker to (its own x, the end marker's y and z), in
//      _climbCompleteSecond seconds, with the area's three per-state offsets, and no callback.
// The area's transform is the foot of the wall; its trigger volume lies before it.
//
//   {"type": "CharacterClimbArea", "_needCharacterState": "Fit", "_endPosition": {"ref": "top"},
//    "_yOffsetPosition": {"ref": "bars"}, "_climbCompleteSecond": 1.5}

#include "platform/core/math.h"
#include "platform/core/ref.h"
#include "platform/core/transform.h"
#include "track/character_state_collision.h"

class CharacterClimbArea : public CharacterStateCollision {
 public:
  static constexpr float kApproachSeconds = 0.5f;  // of game time, to the foot of the wall

  engine::Ref<engine::Transform> _endPosition;      // editor: where the climb ends
  engine::Ref<engine::Transform> _yOffsetPosition;  // editor: the climb's control point
  float _climbCompleteSecond = 1.5f;                // seconds of game time for the whole climb
  engine::Vector3 _offsetForSkinny;                 // editor: added by state, world units
  engine::Vector3 _offsetForFit;
  engine::Vector3 _offsetForFat;

  static void DescribeTemplate(engine::ComponentFields<CharacterClimbArea>& f) {
    f.Field("_endPosition", &CharacterClimbArea::_endPosition)
        .Field("_yOffsetPosition", &CharacterClimbArea::_yOffsetPosition)
        .Field("_climbCompleteSecond", &CharacterClimbArea::_climbCompleteSecond)
        .Field("_offsetForSkinny", &CharacterClimbArea::_offsetForSkinny)
        .Field("_offsetForFit", &CharacterClimbArea::_offsetForFit)
        .Field("_offsetForFat", &CharacterClimbArea::_offsetForFat);
  }

 protected:
  void SuccessState(CharController& charController) override { Climb(charController); }
  void FailedState(CharController& charController) override { Climb(charController); }

 private:
  void Climb(CharController& runner);
  void StartClimbingJump(CharController& runner) const;
  [[nodiscard]] engine::Vector3 OffsetFor(CharacterState state) const;
};
