// Colliders and bodies coming and going: proxies, body slots, and the contacts that end with them.

#include <algorithm>
#include <cstdint>

#include "platform/core/transform.h"
#include "platform/physics/character_controller.h"
#include "platform/physics/physics_storage.h"
#include "platform/physics/rigidbody.h"

namespace engine {
namespace {

// A contact key holds the serials of both colliders, one in each 32-bit half. A key of
// 0x0000000300000007 matches serial 3 and serial 7.
bool HasSerial(std::uint64_t key, std::uint32_t serial) {
  return static_cast<std::uint32_t>(key >> 32) == serial || static_cast<std::uint32_t>(key) == serial;
}

}  // namespace

// Registers a collider and places it at once; a second call does nothing. proxies_ and placing_
// share one index, so they must grow together.
void PhysicsModule::Storage::Add(Collider& c) {
  if (c.proxy_ >= 0) return;
  int slot;
  if (!freeProxies_.empty()) {
    slot = freeProxies_.back();
    freeProxies_.pop_back();
  } else {
    slot = static_cast<int>(proxies_.size());
    proxies_.emplace_back();
    placing_.emplace_back();
  }
  Proxy& p = proxies_[static_cast<std::size_t>(slot)];
  p = Proxy{};
  p.collider = &c;
  p.mover = dynamic_cast<CharacterController*>(&c);
  // Slots are reused but each registration takes a new serial, so a key in touching_ made for the
  // slot's former collider does not match the new one.
  p.serial = ++nextSerial_;
  p.trigger = c.isTrigger();
  c.module_ = &owner_;
  c.proxy_ = slot;
  ++liveProxies_;
  const int node = Acquire(&c.transform());
  placing_[static_cast<std::size_t>(slot)].node = node;
  RefreshShape(slot);
  listsDirty_ = true;
}

// Undoes Add. The contacts are ended first, because that reads ids through the collider pointers
// that are cleared further down.
void PhysicsModule::Storage::Remove(Collider& c) {
  const int slot = c.proxy_;
  if (slot < 0) return;
  Proxy& p = proxies_[static_cast<std::size_t>(slot)];
  // Its trigger contacts end; the other sides hear of it at the next step, or during the destroy
  // if either collider is destroyed before then.
  auto ends = std::remove_if(triggerPairs_.begin(), triggerPairs_.end(), [&](const Pair& pair) {
    if (pair.a != slot && pair.b != slot) return false;
    const ObjectId a = proxies_[static_cast<std::size_t>(pair.a)].collider->Id();
    const ObjectId b = proxies_[static_cast<std::size_t>(pair.b)].collider->Id();
    // An exit is queued only if the enter was heard. If the enter was still waiting in the batch,
    // it has just been cancelled and both are dropped, which keeps enters and exits matched.
    if (!CancelUndelivered(a, b)) {
      Event e{};
      e.kind = EventKind::TriggerExit;
      e.a = a;
      e.b = b;
      pendingExits_.push_back(e);
    }
    return true;
  });
  triggerPairs_.erase(ends, triggerPairs_.end());
  const std::uint32_t serial = p.serial;
  // Forgetting the touch lets the collider report a collision enter again if it is switched back
  // on while touching.
  touching_.erase(std::remove_if(touching_.begin(), touching_.end(), [&](std::uint64_t k) { return HasSerial(k, serial); }),
                  touching_.end());
  p.collider = nullptr;
  p.mover = nullptr;
  p.body = nullptr;
  p.valid = false;
  Release(placing_[static_cast<std::size_t>(slot)].node);
  placing_[static_cast<std::size_t>(slot)] = Placing{};
  c.proxy_ = -1;
  freeProxies_.push_back(slot);
  --liveProxies_;
  listsDirty_ = true;
}

// Silences the enters and stays of this pair that the step has yet to deliver, and tells whether
// an enter was among them. With event 1 under way and the pair's enter at 2, that enter is
// cancelled and the result is true; with the enter itself under way, the scan starts behind it and
// the result is false.
bool PhysicsModule::Storage::CancelUndelivered(ObjectId a, ObjectId b) {
  if (stepBatch_ == nullptr) return false;
  bool enterCancelled = false;
  for (std::size_t k = stepCurrent_ + 1; k < stepBatch_->size(); ++k) {
    Event& e = (*stepBatch_)[k];
    if (e.a != a || e.b != b) continue;
    if (e.kind == EventKind::TriggerEnter) enterCancelled = true;
    // Marked rather than erased, since Deliver is walking the same list by index. A waiting exit
    // is left alone.
    if (e.kind == EventKind::TriggerEnter || e.kind == EventKind::TriggerStay) e.kind = EventKind::None;
  }
  return enterCancelled;
}

void PhysicsModule::Storage::TriggerChanged(Collider& c) {
  // Only the flag changes here; contacts follow when the next step compares its lists.
  if (c.proxy_ >= 0) proxies_[static_cast<std::size_t>(c.proxy_)].trigger = c.isTrigger();
}

void PhysicsModule::Storage::ShapeChanged(Collider& c) {
  if (c.proxy_ >= 0) RefreshShape(c.proxy_);
}

void PhysicsModule::Storage::AddBody(Rigidbody& body) {
  if (body.slot_ >= 0) return;
  int slot;
  if (!freeBodies_.empty()) {
    slot = freeBodies_.back();
    freeBodies_.pop_back();
    bodies_[static_cast<std::size_t>(slot)] = &body;
  } else {
    slot = static_cast<int>(bodies_.size());
    bodies_.push_back(&body);
  }
  body.slot_ = slot;
  body.module_ = &owner_;
  listsDirty_ = true;
}

void PhysicsModule::Storage::RemoveBody(Rigidbody& body) {
  if (body.slot_ < 0) return;
  // The entry is emptied, not erased, so the slots of the other bodies keep their meaning.
  bodies_[static_cast<std::size_t>(body.slot_)] = nullptr;
  freeBodies_.push_back(body.slot_);
  body.slot_ = -1;
  body.proxies_.clear();
  listsDirty_ = true;
}

// Cuts the links from colliders and bodies that outlive the module. With their slot at -1, a later
// Remove or RemoveBody would return at once.
void PhysicsModule::Storage::Detach() {
  for (Proxy& p : proxies_)
    if (p.collider != nullptr) {
      p.collider->module_ = nullptr;
      p.collider->proxy_ = -1;
    }
  for (Rigidbody* b : bodies_)
    if (b != nullptr) {
      b->module_ = nullptr;
      b->slot_ = -1;
    }
}

}  // namespace engine
