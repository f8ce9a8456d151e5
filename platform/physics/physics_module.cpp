/*
 * Ties one world's physics to the world's phases and component events, while the state and the
 * work sit in the Storage it owns. The physics phase runs one step with the world's fixed delta;
 * the public calls go to the same Storage between steps. When a component is destroyed, Storage
 * gets to drop a transform's node and deliver exits still waiting for a collider. On destruction
 * the remaining colliders and bodies are detached.
 */
#include "platform/physics/physics_module.h"

#include "platform/core/log.h"
#include "platform/core/transform.h"
#include "platform/physics/physics_storage.h"
#include "platform/physics/rigidbody.h"

namespace engine {

PhysicsModule::PhysicsModule(World& world) : world_(world), storage_(std::make_unique<Storage>(*this)) {}

PhysicsModule::~PhysicsModule() {
  // Objects go before modules, so there is normally nothing left to detach.
  storage_->Detach();
}

Vector3 PhysicsModule::gravity() const { return storage_->gravity_; }

void PhysicsModule::SetGravity(Vector3 gravity) {
  if (!gravity.IsFinite()) {
    Log::Warning("Physics: gravity must be a finite vector; it stays as it was");
    return;
  }
  storage_->gravity_ = gravity;
}

void PhysicsModule::SyncTransforms() {
  storage_->EnsureLists();
  storage_->SyncAll();
}

void PhysicsModule::Simulate(float dt) { storage_->Simulate(dt); }

void PhysicsModule::OnPhase(Phase phase) {
  if (phase == Phase::Physics) Simulate(static_cast<float>(world_.time().FixedDeltaTime()));
}

void PhysicsModule::OnComponentDestroyed(Component& component) {
  Storage& s = *storage_;
  if (!s.nodeOf_.empty())
    if (const auto* t = dynamic_cast<const Transform*>(&component)) s.TransformDestroyed(*t);
  // Only exits still pending need the dying collider, so the cast is skipped when there are none.
  if (s.pendingExits_.empty()) return;
  if (const auto* collider = dynamic_cast<const Collider*>(&component)) s.ColliderDestroyed(*collider);
}

std::size_t PhysicsModule::ColliderCount() const { return storage_->liveProxies_; }

std::size_t PhysicsModule::StaticCount() const { return storage_->tree_.Size(); }

// Climbs from the collider's own object to the root, so the nearest body wins. A body without a
// slot is not registered and is passed over in favour of one higher up.
Rigidbody* PhysicsModule::FindBody(const Collider& collider) {
  for (const Transform* t = &collider.transform(); t != nullptr; t = t->parent())
    for (const auto& component : t->gameObject().components())
      if (auto* body = dynamic_cast<Rigidbody*>(component.get()); body != nullptr && body->slot_ >= 0) return body;
  return nullptr;
}

}  // namespace engine
