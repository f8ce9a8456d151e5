#pragma once
// CharacterBalancingArea: a beam over a gap that only shows up for a runner in the right state.
//   right state at entry: every beam piece is activated, catwalk gait, speed 2
//   wrong state:          nothing; the beam stays hidden and the runner runs on into the void
//   a change inside to a state other than the demanded one: the beam pieces are deactivated for
//                         good (changing back does not bring them back)
//   leaving:              the last runner gets its run gait back and its state's speed
// The pieces are authored inactive in the level.

#include <vector>

#include "platform/core/game_object.h"
#include "platform/core/ref.h"
#include "track/character_state_collision.h"

class CharacterBalancingArea : public CharacterStateCollision {
 public:
  std::vector<engine::Ref<engine::GameObject>> _beamPieces;  // editor

  static void DescribeTemplate(engine::ComponentFields<CharacterBalancingArea>& f) {
    f.Field("_beamPieces", &CharacterBalancingArea::_beamPieces);
  }

 protected:
  void SuccessState(CharController& charController) override;
  // The runner runs on without a beam.
  void FailedState(CharController& /*charController*/) override {}
  void ChangeFormInObstacle(CharacterState characterState) override;
  void OnTriggerExit(engine::Collider& other) override;

 private:
  void SetPiecesActive(bool active);
};
