// Trigger contacts of the step, and the comparison with the last step's contacts that makes the
// step's events.

#include <algorithm>

#include "platform/physics/physics_storage.h"

namespace engine {

// Fills currentTriggers_ from two sources: each moving proxy against its neighbours list, then the
// pairs of moving proxies. The result is sorted by key, which CompareContacts depends on.
void PhysicsModule::Storage::FindTriggers() {
  currentTriggers_.clear();
  geometry::Contact c;
  for (std::size_t i = 0; i < moving_.size(); ++i) {
    const int p = moving_[i];
    const Proxy& pp = proxies_[static_cast<std::size_t>(p)];
    if (!pp.valid) continue;
    for (const int q : pp.neighbours) {
      const Proxy& qq = proxies_[static_cast<std::size_t>(q)];
      if (!(pp.trigger || qq.trigger) || !pp.box.Overlaps(qq.box) || Excluded(pp, qq)) continue;
      // Colliders that only touch, with depth 0, are no trigger contact; they have to overlap.
      if (geometry::Collide(pp.shape, qq.shape, 0, c) && c.depth > 0) currentTriggers_.push_back(MakePair(p, q));
    }
  }
  if (pairsStale_) FindMovingPairs();
  for (const auto& [p, q] : movingPairs_) {
    const Proxy& pp = proxies_[static_cast<std::size_t>(p)];
    const Proxy& qq = proxies_[static_cast<std::size_t>(q)];
    if (!(pp.trigger || qq.trigger) || !pp.box.Overlaps(qq.box)) continue;
    if (geometry::Collide(pp.shape, qq.shape, 0, c) && c.depth > 0) currentTriggers_.push_back(MakePair(p, q));
  }
  std::sort(currentTriggers_.begin(), currentTriggers_.end(),
            [](const Pair& x, const Pair& y) { return x.key < y.key; });
}

// Turns the differences between two sorted lists, the last step's triggerPairs_ and this step's
// currentTriggers_, into events. Run it after FindTriggers, since the swap below makes the current
// list the last one.
void PhysicsModule::Storage::CompareContacts() {
  events_.clear();
  auto event = [&](EventKind kind, const Pair& pair) {
    Event e{};
    e.kind = kind;
    // Reads the collider through the slot, so no pair in these lists may name a freed slot; Remove
    // erases a collider's pairs from triggerPairs_ for that reason.
    e.a = proxies_[static_cast<std::size_t>(pair.a)].collider->Id();
    e.b = proxies_[static_cast<std::size_t>(pair.b)].collider->Id();
    return e;
  };
  // Exits, then enters, then stays: a collider that passes from one trigger into the next
  // leaves the first before it enters the second.
  enters_.clear();
  stays_.clear();
  std::size_t i = 0, j = 0;
  while (i < triggerPairs_.size() || j < currentTriggers_.size()) {
    // A merge by key. With last keys 3, 5 and current keys 5, 8: 3 is only in the old list and
    // exits, 5 is in both and stays, 8 is only in the new list and enters.
    if (j == currentTriggers_.size() || (i < triggerPairs_.size() && triggerPairs_[i].key < currentTriggers_[j].key)) {
      events_.push_back(event(EventKind::TriggerExit, triggerPairs_[i++]));
    } else if (i == triggerPairs_.size() || currentTriggers_[j].key < triggerPairs_[i].key) {
      enters_.push_back(event(EventKind::TriggerEnter, currentTriggers_[j++]));
    } else {
      stays_.push_back(event(EventKind::TriggerStay, currentTriggers_[j++]));
      ++i;
    }
  }
  events_.insert(events_.end(), enters_.begin(), enters_.end());
  events_.insert(events_.end(), stays_.begin(), stays_.end());
  triggerPairs_.swap(currentTriggers_);

  // Touching bodies: the first contact of each pair in the step stands for it.
  std::stable_sort(touches_.begin(), touches_.end(), [](const Touch& x, const Touch& y) { return x.pair.key < y.pair.key; });
  touches_.erase(std::unique(touches_.begin(), touches_.end(),
                             [](const Touch& x, const Touch& y) { return x.pair.key == y.pair.key; }),
                 touches_.end());
  for (const Touch& t : touches_) {
    // The binary search needs touching_ in key order. It is, because it is refilled below from the
    // sorted touches_ and Remove erases from it without reordering.
    if (std::binary_search(touching_.begin(), touching_.end(), t.pair.key)) continue;
    Event e = event(EventKind::CollisionEnter, t.pair);
    e.point = t.point;
    e.normal = t.normal;
    e.relativeVelocity = t.relativeVelocity;
    events_.push_back(e);
  }
  touching_.clear();
  for (const Touch& t : touches_) touching_.push_back(t.pair.key);
}

}  // namespace engine
