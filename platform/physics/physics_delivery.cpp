// The events of a step, and a mover's hits, delivered to the components of the objects involved.
// Hooks may change anything, so every object is looked up again by its id after each hook.

#include <algorithm>
#include <array>
#include <vector>

#include "platform/core/game_object.h"
#include "platform/physics/character_controller.h"
#include "platform/physics/physics_storage.h"
#include "platform/physics/rigidbody.h"

namespace engine {
namespace {

template <class T>
T* Find(ObjectId id) {
  return static_cast<T*>(Object::Resolve(id));
}

// Ids of an object's components, taken before any hook runs (hooks may add or remove some).
class ComponentIds {
 public:
  explicit ComponentIds(const GameObject& g) {
    const auto& components = g.components();
    for (const auto& c : components) {
      if (count_ < inline_.size()) {
        inline_[count_] = c->Id();
      } else {
        more_.push_back(c->Id());
      }
      ++count_;
    }
  }
  [[nodiscard]] std::size_t size() const { return count_; }
  [[nodiscard]] ObjectId operator[](std::size_t i) const { return i < inline_.size() ? inline_[i] : more_[i - inline_.size()]; }

 private:
  std::array<ObjectId, 24> inline_{};
  std::vector<ObjectId> more_;
  std::size_t count_ = 0;
};

bool Receives(const GameObject* g) { return g != nullptr && g->activeInHierarchy() && !g->IsBeingDestroyed(); }

}  // namespace

template <class Call>
void PhysicsModule::Storage::Send(Collider& self, ObjectId other, Call&& call) {
  ObjectId objects[2] = {self.gameObject().Id(), {}};
  const Rigidbody* body = self.proxy_ >= 0 && !listsDirty_ ? proxies_[static_cast<std::size_t>(self.proxy_)].body
                                                           : PhysicsModule::FindBody(self);
  if (body != nullptr && &body->gameObject() != &self.gameObject()) objects[1] = body->gameObject().Id();
  for (ObjectId objectId : objects) {
    const auto* g = Find<GameObject>(objectId);
    auto* o = Find<Collider>(other);
    if (o == nullptr) return;
    if (!Receives(g)) continue;
    const ComponentIds ids(*g);
    // From 1: the first component is the transform, which has no contact hooks.
    for (std::size_t i = 1; i < ids.size(); ++i) {
      auto* c = Find<Component>(ids[i]);
      if (c == nullptr || c->IsBeingDestroyed()) continue;
      call(*c, *o);
      // The hook may have switched the object off, or destroyed it or the other collider.
      g = Find<GameObject>(objectId);
      o = Find<Collider>(other);
      if (o == nullptr) return;
      if (!Receives(g)) break;
    }
  }
}

void PhysicsModule::Storage::Deliver(std::vector<Event>& events, bool stepBatch) {
  std::vector<Event>* const outerBatch = stepBatch_;
  const std::size_t outerCurrent = stepCurrent_;
  if (stepBatch) stepBatch_ = &events;
  for (std::size_t i = 0; i < events.size(); ++i) {
    if (stepBatch) stepCurrent_ = i;
    const Event e = events[i];  // a copy: cancelling marks the list, not the event under way
    DeliverOne(e);
  }
  stepBatch_ = outerBatch;
  stepCurrent_ = outerCurrent;
}

void PhysicsModule::Storage::DeliverOne(const Event& e) {
  for (int side = 0; side < 2; ++side) {
    const ObjectId selfId = side == 0 ? e.a : e.b;
    const ObjectId otherId = side == 0 ? e.b : e.a;
    Collider* self = Find<Collider>(selfId);
    if (self == nullptr || Find<Collider>(otherId) == nullptr) return;
    switch (e.kind) {
      case EventKind::None:
        return;
      case EventKind::TriggerEnter:
        Send(*self, otherId, [](Component& c, Collider& o) { ComponentMessages::TriggerEnter(c, o); });
        break;
      case EventKind::TriggerStay:
        Send(*self, otherId, [](Component& c, Collider& o) { ComponentMessages::TriggerStay(c, o); });
        break;
      case EventKind::TriggerExit:
        Send(*self, otherId, [](Component& c, Collider& o) { ComponentMessages::TriggerExit(c, o); });
        break;
      case EventKind::CollisionEnter: {
        const float sign = side == 0 ? 1.0f : -1.0f;
        Send(*self, otherId, [&](Component& c, Collider& o) {
          Collision collision;
          collision.collider = &o;
          collision.thisCollider = Find<Collider>(selfId);
          collision.rigidbody = PhysicsModule::FindBody(o);
          collision.point = e.point;
          collision.normal = e.normal * sign;
          collision.relativeVelocity = e.relativeVelocity * sign;
          ComponentMessages::CollisionEnter(c, collision);
        });
        break;
      }
    }
  }
}

void PhysicsModule::Storage::DeliverHit(CharacterController& mover, ObjectId collider, const ControllerColliderHit& hit) {
  // Both objects involved hear the hit: the mover's, and the one it ran into (an obstacle that
  // reacts to runners bumping into it), each once.
  const ObjectId moverId = mover.Id();
  const ObjectId moverObject = mover.gameObject().Id();
  ObjectId hitObject{};
  if (const auto* hitCollider = Find<Collider>(collider)) hitObject = hitCollider->gameObject().Id();
  const bool sameObject = hitObject == moverObject;
  for (const ObjectId objectId : {moverObject, hitObject}) {
    if (!objectId) continue;
    const auto* g = Find<GameObject>(objectId);
    if (!Receives(g)) continue;
    const ComponentIds ids(*g);
    for (std::size_t i = 1; i < ids.size(); ++i) {  // past the transform
      g = Find<GameObject>(objectId);
      auto* hitCollider = Find<Collider>(collider);
      if (!Receives(g) || hitCollider == nullptr || Find<Collider>(moverId) == nullptr) return;
      auto* c = Find<Component>(ids[i]);
      if (c == nullptr || c->IsBeingDestroyed()) continue;
      ControllerColliderHit h = hit;
      h.collider = hitCollider;
      ComponentMessages::ControllerColliderHit(*c, h);
    }
    if (sameObject) break;
  }
}

void PhysicsModule::Storage::ColliderDestroyed(const Collider& collider) {
  // Its contacts end now, while it still exists for the other side to look at.
  const ObjectId id = collider.Id();
  const auto split = std::stable_partition(pendingExits_.begin(), pendingExits_.end(),
                                           [&](const Event& e) { return !(e.a == id || e.b == id); });
  std::vector<Event> now(split, pendingExits_.end());
  pendingExits_.erase(split, pendingExits_.end());
  Deliver(now, false);
}

}  // namespace engine
