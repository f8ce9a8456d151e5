/*
 * Passes the corridor's three outcomes to narrow_passage: entering, being bumped back, and
 * following a state change of the last recorded runner.
 */
#include "track/character_tight_corridor_area.h"

#include "track/animation_controller.h"
#include "track/char_controller.h"
#include "track/narrow_passage.h"
#include "track/obstacle_cam_start_behaviour.h"

void CharacterTightCorridorArea::SuccessState(CharController& charController) {
  // A runner without a driver still enters the passage, only without the gait change.
  if (AnimationController* driver = _animationController.Get()) driver->StartSideStepping();
  narrow_passage::Enter(charController, _obstacleCamStartBehaviour.Get());
}

void CharacterTightCorridorArea::FailedState(CharController& charController) {
  narrow_passage::BumpBack(charController, _animationController.Get());
}

void CharacterTightCorridorArea::ChangeFormInObstacle(CharacterState characterState) {
  narrow_passage::FollowState(_charController.Get(), characterState);
}
