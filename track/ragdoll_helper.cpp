/*
 * Switches a figure once from animated to physical. Awake gathers and prepares the parts, the
 * contact callbacks all lead to Touch, and Touch lets the first Fat runner through to KnockOver.
 * The part lists filled in Awake are what KnockOver later reverses.
 */
#include "track/ragdoll_helper.h"

#include "platform/core/log.h"
#include "platform/physics/character_controller.h"
#include "platform/physics/collision.h"
#include "track/char_controller.h"

void RagdollHelper::Awake() {
  if (!_mainCollider) _mainCollider = GetComponent<engine::Collider>();
  if (!_animator) _animator = GetComponent<engine::Animator>();
  // Cleared so that the lists hold only what is found below.
  _rigidbodies.clear();
  _colliders.clear();
  for (engine::Rigidbody* body : gameObject().GetComponentsInChildren<engine::Rigidbody>(true)) {
    body->SetIsKinematic(true);
    _rigidbodies.emplace_back(body);
  }
  for (engine::Collider* collider : gameObject().GetComponentsInChildren<engine::Collider>(true)) {
    collider->SetIsTrigger(true);
    _colliders.emplace_back(collider);
  }
}

void RagdollHelper::OnCollisionEnter(const engine::Collision& collision) {
  if (collision.collider != nullptr) Touch(*collision.collider);
}

// Delivered to both sides of a mover's hit: the mover is the runner.
void RagdollHelper::OnControllerColliderHit(const engine::ControllerColliderHit& hit) {
  if (hit.controller != nullptr) Touch(*hit.controller);
}

void RagdollHelper::Touch(const engine::Collider& other) {
  if (_touched) return;
  const CharController* runner = other.gameObject().GetComponent<CharController>();
  // Returns without setting _touched, so a runner that turns Fat while still inside the trigger is
  // caught by a later OnTriggerStay.
  if (runner == nullptr || runner->GetCurrentState() != CharacterState::Fat) return;
  _touched = true;
  KnockOver();
}

void RagdollHelper::KnockOver() {
  if (engine::Animator* animator = _animator.Get()) animator->SetEnabled(false);
  for (const auto& body : _rigidbodies)
    if (engine::Rigidbody* b = body.Get()) b->SetIsKinematic(false);
  for (const auto& collider : _colliders)
    if (engine::Collider* c = collider.Get()) c->SetIsTrigger(false);
  // The loop above also made the main collider solid if it was collected; disabling it keeps it
  // out of the ragdoll's contacts.
  if (engine::Collider* main = _mainCollider.Get()) main->SetEnabled(false);
  engine::Rigidbody* hit = _forceRigidBody.Get();
  // The bodies are already dynamic here, so a missing hit body costs only the impulse.
  if (hit == nullptr) {
    engine::Log::Warning("RagdollHelper '" + name() + "' has no _forceRigidBody: it falls where it stands");
    return;
  }
  const engine::Transform& self = transform();
  // Must come after the bodies stop being kinematic, since a kinematic body does not respond to
  // forces.
  hit->AddForce(self.forward() * -kBackwardImpulse + self.up() * kUpwardImpulse, engine::ForceMode::Impulse);
}
