/*
 * Reduces three kinds of contact to one question, whether the touching object itself carries a
 * CharController, and hands the answer to Apply, which writes the flag into the runner or ignores
 * a null.
 */
#include "track/character_can_transform_collision.h"

#include "platform/physics/character_controller.h"
#include "platform/physics/collider.h"
#include "platform/physics/collision.h"
#include "track/char_controller.h"

void CharacterCanTransformCollision::OnTriggerEnter(engine::Collider& other) {
  Apply(other.gameObject().GetComponent<CharController>());
}

void CharacterCanTransformCollision::OnCollisionEnter(const engine::Collision& collision) {
  if (collision.collider != nullptr) Apply(collision.gameObject().GetComponent<CharController>());
}

// Delivered to both sides of a mover's hit; only a mover that ran into this marker counts.
void CharacterCanTransformCollision::OnControllerColliderHit(const engine::ControllerColliderHit& hit) {
  // Where the mover belongs to the marker's own object, the hit is dropped, so the marker never
  // sets its own flag.
  if (hit.controller == nullptr || &hit.controller->gameObject() == &gameObject()) return;
  Apply(hit.controller->gameObject().GetComponent<CharController>());
}

void CharacterCanTransformCollision::Apply(CharController* runner) const {
  if (runner != nullptr) runner->SetCanTransform(_canTransform);
}
