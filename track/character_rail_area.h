#pragma once
// CharacterRailArea: a grind rail over a gap that only shows up for a runner in the right state.
//   right state at entry: every rail piece is activated and the runner rolls along it (see
//                         runner_rolling.h), running on at its own speed
//   wrong state:          nothing; no rail, the runner runs on into the gap
//   a change inside to a state other than the demanded one: the rail pieces are deactivated for
//                         good (changing back does not bring them back)
//   leaving:              the base exit handling, then the last runner stops rolling
// The pieces are authored inactive in the level; the trigger spans the whole rail, so the roll
// ends where the rail does.
//
//   {"type": "CharacterRailArea", "_needCharacterState": "Skinny",
//    "_railPieces": [{"ref": "rail1"}, {"ref": "rail2"}], "_rollingSpeed": 60}

#include <vector>

#include "platform/core/game_object.h"
#include "platform/core/ref.h"
#include "track/character_state_collision.h"

class CharacterRailArea : public CharacterStateCollision {
 public:
  std::vector<engine::Ref<engine::GameObject>> _railPieces;  // editor
  float _rollingSpeed = 60;                                  // degrees per 0.1 s of the hips' spin

  static void DescribeTemplate(engine::ComponentFields<CharacterRailArea>& f) {
    f.Field("_railPieces", &CharacterRailArea::_railPieces).Field("_rollingSpeed", &CharacterRailArea::_rollingSpeed);
  }

 protected:
  void SuccessState(CharController& charController) override;
  // The runner runs on without a rail.
  void FailedState(CharController& /*charController*/) override {}
  void ChangeFormInObstacle(CharacterState characterState) override;
  void OnTriggerExit(engine::Collider& other) override;

 private:
  void SetPiecesActive(bool active);
};
