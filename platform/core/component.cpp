/*
 * Forwards a component's lookups to its game object, turns changes of the enabled flag into calls
 * to the world, and hands contact messages to the hooks. The lookups go through gameObject_, which
 * starts null, so the component must be attached before they are used.
 */
#include "platform/core/component.h"

#include <exception>

#include "platform/core/game_object.h"
#include "platform/core/log.h"
#include "platform/core/world.h"

namespace engine {

Transform& Component::transform() const { return gameObject_->transform(); }
World& Component::world() const { return gameObject_->world(); }
const std::string& Component::name() const { return gameObject_->name(); }
bool Component::CompareTag(std::string_view tag) const { return gameObject_->CompareTag(tag); }

bool Component::isActiveAndEnabled() const {
  return enabled_ && !destroying_ && gameObject_->activeInHierarchy();
}

void Component::SetEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  // The flag is already stored, so a change made on an inactive object still counts in
  // isActiveAndEnabled once the object is active; only the hook is left out.
  if (destroying_ || !gameObject_->activeInHierarchy()) return;
  World& w = world();
  if (enabled) {
    w.DeliverEnable(*this);
  } else {
    w.DeliverDisable(*this);
  }
}

namespace {
template <class F>
void Guarded(F&& f) {
  try {
    f();
  } catch (...) {
    // current_exception yields the exception only while it is being handled, so the logging
    // belongs inside the catch.
    Log::Exception(std::current_exception());
  }
}
}  // namespace

void ComponentMessages::TriggerEnter(Component& c, Collider& other) { Guarded([&] { c.OnTriggerEnter(other); }); }
void ComponentMessages::TriggerStay(Component& c, Collider& other) { Guarded([&] { c.OnTriggerStay(other); }); }
void ComponentMessages::TriggerExit(Component& c, Collider& other) { Guarded([&] { c.OnTriggerExit(other); }); }
void ComponentMessages::CollisionEnter(Component& c, const Collision& collision) {
  Guarded([&] { c.OnCollisionEnter(collision); });
}
void ComponentMessages::ControllerColliderHit(Component& c, const struct ControllerColliderHit& hit) {
  Guarded([&] { c.OnControllerColliderHit(hit); });
}

}  // namespace engine
