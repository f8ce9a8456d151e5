#pragma once
// CharacterLowCeilingArea: a ceiling the runner passes under by crawling.
//   right state at entry: speed 2, crawling; the player's runner also gets the area's obstacle
//                         camera (following and looking at it, priority 100)
//   wrong state:          pushed back for 2 s of game time with the bump animation; the runner
//                         keeps its state and is tested again if it leaves and re-enters
//   a change inside:      Skinny crawls on at 2, any other state halts it (speed 0), whatever
//                         state the area demands
// An ObstacleEndBehaviour with _isSlowDownArea placed after it gives back the runner's gait and
// speed.

#include "platform/core/ref.h"
#include "track/character_state_collision.h"
#include "track/obstacle_cam_start_behaviour.h"

class CharacterLowCeilingArea : public CharacterStateCollision {
 public:
  engine::Ref<ObstacleCamStartBehaviour> _obstacleCamStartBehaviour;  // editor; may be absent

  static void DescribeTemplate(engine::ComponentFields<CharacterLowCeilingArea>& f) {
    f.Field("_obstacleCamStartBehaviour", &CharacterLowCeilingArea::_obstacleCamStartBehaviour);
  }

 protected:
  void SuccessState(CharController& charController) override;
  void FailedState(CharController& charController) override;
  void ChangeFormInObstacle(CharacterState characterState) override;
};
