/*
 * Guards the values the fixed step works with and keeps the body in the physics module's storage
 * while it is enabled. Setters test first and leave the old value on refusal. AddForce turns a
 * push into velocity at once, or into acceleration that waits for the next step.
 */
#include "platform/physics/rigidbody.h"

#include <cmath>
#include <string>

#include "platform/core/log.h"
#include "platform/core/transform.h"
#include "platform/core/world.h"
#include "platform/physics/physics_module.h"
#include "platform/physics/physics_storage.h"

namespace engine {

void Rigidbody::OnEnable() { world().Module<PhysicsModule>().storage_->AddBody(*this); }

void Rigidbody::OnDisable() {
  if (module_ != nullptr) module_->storage_->RemoveBody(*this);
}

void Rigidbody::SetMass(float mass) {
  // NaN compares false with everything, so the sign test alone would let it in. Zero must stay out
  // because AddForce divides by mass_.
  if (!std::isfinite(mass) || mass <= 0) {
    Log::Warning("Rigidbody on '" + name() + "': mass " + std::to_string(mass) +
                 " is refused (it must be a number above zero); it stays " + std::to_string(mass_));
    return;
  }
  mass_ = mass;
}

void Rigidbody::SetDrag(float drag) {
  if (!std::isfinite(drag) || drag < 0) {
    Log::Warning("Rigidbody on '" + name() + "': drag " + std::to_string(drag) +
                 " is refused (it must be a number of zero or more); it stays as it was");
    return;
  }
  drag_ = drag;
}

void Rigidbody::SetIsKinematic(bool kinematic) {
  isKinematic_ = kinematic;
  if (kinematic) {
    velocity_ = {};
    acceleration_ = {};
  }
}

void Rigidbody::SetVelocity(Vector3 velocity) {
  if (!velocity.IsFinite()) {
    Log::Warning("Rigidbody on '" + name() + "': a velocity that is not a number is refused; it stays as it was");
    return;
  }
  velocity_ = velocity;
}

Vector3 Rigidbody::position() const { return transform().position(); }

void Rigidbody::AddForce(Vector3 force, ForceMode mode) {
  if (!force.IsFinite()) {
    Log::Warning("Rigidbody on '" + name() + "': a force that is not a number is refused; nothing is added");
    return;
  }
  if (isKinematic_) return;
  switch (mode) {
    case ForceMode::Force:
      // Calls before a step add up: at mass 2, two forces of 10 along x leave an acceleration of 5
      // + 5 = 10.
      acceleration_ += force / mass_;
      break;
    case ForceMode::Acceleration:
      acceleration_ += force;
      break;
    case ForceMode::Impulse:
      velocity_ += force / mass_;
      break;
    case ForceMode::VelocityChange:
      velocity_ += force;
      break;
  }
}

}  // namespace engine
