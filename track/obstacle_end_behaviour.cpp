/*
 * Puts a runner back to normal after an obstacle, treating gait and speed separately.
 */
#include "track/obstacle_end_behaviour.h"

#include "platform/physics/collider.h"
#include "track/animation_controller.h"
#include "track/char_controller.h"

void ObstacleEndBehaviour::OnTriggerExit(engine::Collider& other) {
  engine::GameObject& object = other.gameObject();
  if (AnimationController* driver = object.GetComponent<AnimationController>()) driver->StartRunning();
  // Only the speed depends on the flag; the gait was already restored above.
  if (!_isSlowDownArea) return;
  if (CharController* runner = object.GetComponent<CharController>()) runner->SetDefaultMovementSpeed();
}
