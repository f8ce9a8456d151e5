#pragma once
// CharacterTightCorridorArea: a corridor the runner passes by side-stepping. It works as the low
// ceiling does (speed 2 at entry, the player's obstacle camera at priority 100, a 2 s push-back
// with the bump animation on a wrong state, Skinny 2 / otherwise 0 on a change inside), with the
// side-step gait instead of the crawl.

#include "platform/core/ref.h"
#include "track/character_state_collision.h"
#include "track/obstacle_cam_start_behaviour.h"

class CharacterTightCorridorArea : public CharacterStateCollision {
 public:
  engine::Ref<ObstacleCamStartBehaviour> _obstacleCamStartBehaviour;  // editor; may be absent

  static void DescribeTemplate(engine::ComponentFields<CharacterTightCorridorArea>& f) {
    f.Field("_obstacleCamStartBehaviour", &CharacterTightCorridorArea::_obstacleCamStartBehaviour);
  }

 protected:
  void SuccessState(CharController& charController) override;
  void FailedState(CharController& charController) override;
  void ChangeFormInObstacle(CharacterState characterState) override;
};
