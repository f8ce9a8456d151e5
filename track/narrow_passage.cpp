/*
 * Shared speed, camera and push-back steps, kept as free functions without state of their own; the
 * caller passes in the components.
 */
#include "track/narrow_passage.h"

#include "track/animation_controller.h"
#include "track/char_controller.h"
#include "track/obstacle_cam_start_behaviour.h"

namespace narrow_passage {

void Enter(CharController& runner, ObstacleCamStartBehaviour* camera) {
  runner.SetMovementSpeed(kPassSpeed);
  if (camera == nullptr || !runner.gameObject().CompareTag("Player")) return;
  // Targets are set before the priority is raised, so the camera goes live already aimed.
  camera->SetupObstacleCam(runner.transform());
  camera->PrioritizeObstacleCam();
}

void BumpBack(CharController& runner, AnimationController* driver) {
  // The argument is a duration, not a strength.
  runner.AddForce(kPushBackSeconds);
  if (driver != nullptr) driver->TriggerBumpWall();
}

void FollowState(CharController* runner, CharacterState state) {
  if (runner != nullptr) runner->SetMovementSpeed(state == CharacterState::Skinny ? kPassSpeed : 0.0f);
}

}  // namespace narrow_passage
