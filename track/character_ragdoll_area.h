#pragma once
// CharacterRagdollArea: a crowd on the track. Every runner that enters moves by its current state
// alone (the demanded state only shows on the floor and tells the opponent what to be):
//   Fit:    it can no longer step its state (_canTransform false, which only the opponent's
//           stepwise changes heed) and leaps from where it is through the control marker to
//           (its own x, the end marker's y and z) in _jumpCompleteSecond seconds, with the jump
//           trigger, no offsets and no callback
//   Skinny: it squeezes: speed 2 and the side-stepping gait, then the path below
//   Fat:    the path below; the bystanders it touches fly off as ragdolls (RagdollHelper)
// The path is the waypoints of the last entry of _pathDatas for the runner's state, followed in
// order (CharController::SetMovePath); a state without one runs straight on.
//
//   {"type": "CharacterRagdollArea", "_needCharacterState": "Fat", "_endPosition": {"ref": "landing"},
//    "_yOffsetPosition": {"ref": "peak"}, "_jumpCompleteSecond": 1.5,
//    "_pathDatas": [{"CharacterState": "Fat", "Path": [{"ref": "fat1"}, {"ref": "fat2"}]}]}

#include <vector>

#include "platform/core/ref.h"
#include "platform/core/transform.h"
#include "track/character_state_collision.h"
#include "track/path_data.h"

class CharacterRagdollArea : public CharacterStateCollision {
 public:
  static constexpr float kSqueezeSpeed = 2;  // units per second through the crowd

  std::vector<PathData> _pathDatas;                 // editor
  engine::Ref<engine::Transform> _endPosition;      // editor: where the leap over the crowd lands
  engine::Ref<engine::Transform> _yOffsetPosition;  // editor: the leap's control point
  float _jumpCompleteSecond = 1.5f;                 // seconds of game time for the leap

  static void DescribeTemplate(engine::ComponentFields<CharacterRagdollArea>& f) {
    f.Field("_pathDatas", &CharacterRagdollArea::_pathDatas)
        .Field("_endPosition", &CharacterRagdollArea::_endPosition)
        .Field("_yOffsetPosition", &CharacterRagdollArea::_yOffsetPosition)
        .Field("_jumpCompleteSecond", &CharacterRagdollArea::_jumpCompleteSecond);
  }

 protected:
  void SuccessState(CharController& charController) override { Pass(charController); }
  void FailedState(CharController& charController) override { Pass(charController); }

 private:
  void Pass(CharController& runner);
  void Leap(CharController& runner);
  void FollowPath(CharController& runner) const;
};
