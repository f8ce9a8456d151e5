#pragma once
// CharacterWallArea: a wall that a runner in the right state punches through. Every runner that
// enters in the right state punches (the wall bursts once).
//   right state: the runner stops (speed 0), plays the punch and stands for _punchDuration seconds
//                of game time, then runs on at its state's speed; _punchDuration - 0.5 s in (0.93 s
//                with the default) the impact effect appears at the area's position and the wall
//                bursts through the destruction kit at once
//   wrong state: pushed back for 2 s of game time with the bump animation, and tested again when
//                it comes back in
//
//   {"type": "CharacterWallArea", "_needCharacterState": "Fit", "_explodable": {"ref": "wall"},
//    "_hitEffect": "Prefabs/Effects/WallImpact"}

#include "platform/anim/explodable.h"
#include "platform/core/ref.h"
#include "platform/resources/template_ref.h"
#include "platform/routine/routine.h"
#include "track/character_state_collision.h"

class CharacterWallArea : public CharacterStateCollision {
 public:
  float _punchDuration = 1.43f;               // game seconds the runner stands punching
  engine::Ref<engine::Explodable> _explodable;  // editor: the wall's destruction kit
  engine::TemplateRef _hitEffect;             // editor: the impact effect; may be left out

  static void DescribeTemplate(engine::ComponentFields<CharacterWallArea>& f) {
    f.Field("_punchDuration", &CharacterWallArea::_punchDuration)
        .Field("_explodable", &CharacterWallArea::_explodable)
        .Field("_hitEffect", &CharacterWallArea::_hitEffect);
  }

 protected:
  void SuccessState(CharController& charController) override;
  void FailedState(CharController& charController) override;

 private:
  engine::Routine Burst();
  engine::Routine Punch(engine::Ref<CharController> runner);
};
