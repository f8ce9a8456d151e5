/*
 * Starts the falling animation for whatever enters, provided an animation driver can be found for
 * it.
 */
#include "track/gap_behaviour.h"

#include "platform/core/game_object.h"
#include "platform/core/transform.h"
#include "platform/physics/collider.h"
#include "track/animation_controller.h"

void GapBehaviour::OnTriggerEnter(engine::Collider& other) {
  AnimationController* driver = other.gameObject().GetComponent<AnimationController>();
  if (driver == nullptr) {
    // Climbs one level only; a collider two levels below its driver is ignored.
    if (engine::Transform* parent = other.transform().parent()) driver = parent->gameObject().GetComponent<AnimationController>();
  }
  if (driver == nullptr) return;
  _animationController = driver;
  driver->StartFalling();
}
