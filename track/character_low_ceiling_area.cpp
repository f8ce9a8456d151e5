/*
 * Starts the crawling gait on a successful entry and leaves the rest of the passage, including the
 * push back and changes of state inside, to the narrow_passage functions.
 */
#include "track/character_low_ceiling_area.h"

#include "track/animation_controller.h"
#include "track/char_controller.h"
#include "track/narrow_passage.h"
#include "track/obstacle_cam_start_behaviour.h"

void CharacterLowCeilingArea::SuccessState(CharController& charController) {
  if (AnimationController* driver = _animationController.Get()) driver->StartCrawling();
  narrow_passage::Enter(charController, _obstacleCamStartBehaviour.Get());
}

void CharacterLowCeilingArea::FailedState(CharController& charController) {
  narrow_passage::BumpBack(charController, _animationController.Get());
}

// Only the new state is passed in, so the runner comes from _charController.
void CharacterLowCeilingArea::ChangeFormInObstacle(CharacterState characterState) {
  narrow_passage::FollowState(_charController.Get(), characterState);
}
