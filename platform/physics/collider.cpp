/*
 * Ties a collider's state to the physics storage. Enabling adds the collider through the world's
 * physics module and disabling removes it; in between, changes of shape or trigger state are
 * passed on through module_, and bounds are read back from the slot in proxy_. While module_ is
 * null, the setters' notifications do nothing. Input checks for setters and the lookups of the
 * contact records sit here too.
 */
#include "platform/physics/collider.h"

#include <cmath>
#include <string>

#include "platform/core/game_object.h"
#include "platform/core/log.h"
#include "platform/core/transform.h"
#include "platform/core/world.h"
#include "platform/physics/physics_module.h"
#include "platform/physics/physics_storage.h"
#include "platform/physics/rigidbody.h"

namespace engine {

void Collider::OnEnable() { world().Module<PhysicsModule>().storage_->Add(*this); }

void Collider::OnDisable() {
  if (module_ != nullptr) module_->storage_->Remove(*this);
}

void Collider::SetIsTrigger(bool trigger) {
  if (isTrigger_ == trigger) return;
  isTrigger_ = trigger;
  // The flag is already changed at this point, so the storage sees the new value when told.
  if (module_ != nullptr) module_->storage_->TriggerChanged(*this);
}

Rigidbody* Collider::attachedRigidbody() const { return PhysicsModule::FindBody(*this); }

geometry::Aabb Collider::bounds() const {
  // A proxy_ of -1 cast to std::size_t would index far out of range. The default box returned
  // instead is inverted, so its Empty() is true.
  if (module_ == nullptr || proxy_ < 0) return {};
  return module_->storage_->proxies_[static_cast<std::size_t>(proxy_)].box;
}

WorldPose Collider::PoseOf(const Transform& transform) {
  return {transform.localToWorldMatrix(), transform.rotation(), transform.lossyScale()};
}

void Collider::ShapeChanged() {
  if (module_ != nullptr) module_->storage_->ShapeChanged(*this);
}

bool Collider::AcceptLength(float value, const char* field) const {
  // The sign test alone would let infinity through; NaN fails both tests.
  if (std::isfinite(value) && value >= 0) return true;
  Log::Warning("Collider on '" + name() + "': " + field + " " + std::to_string(value) +
               " is refused (it must be a number of zero or more); it stays as it was");
  return false;
}

bool Collider::AcceptCenter(Vector3 value) const {
  if (value.IsFinite()) return true;
  Log::Warning("Collider on '" + name() + "': a center that is not a number is refused; it stays as it was");
  return false;
}

// The contact records read through their colliders.
GameObject& Collision::gameObject() const { return collider->gameObject(); }
Transform& Collision::transform() const { return collider->transform(); }
Rigidbody* ControllerColliderHit::rigidbody() const { return collider->attachedRigidbody(); }
GameObject& ControllerColliderHit::gameObject() const { return collider->gameObject(); }
Transform& ControllerColliderHit::transform() const { return collider->transform(); }
Rigidbody* RaycastHit::rigidbody() const { return collider != nullptr ? collider->attachedRigidbody() : nullptr; }
Transform* RaycastHit::transform() const { return collider != nullptr ? &collider->transform() : nullptr; }

}  // namespace engine
