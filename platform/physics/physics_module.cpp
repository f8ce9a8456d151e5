#include "platform/physics/physics_module.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <string>

#include "platform/core/game_object.h"
#include "platform/core/log.h"
#include "platform/core/transform.h"
#include "platform/physics/character_controller.h"
#include "platform/physics/layer_mask.h"
#include "platform/physics/rigidbody.h"

namespace engine {
namespace {

constexpr float kFatMargin = 0.1f;         // slack of a static collider's box in the tree
constexpr float kContactMargin = 0.01f;    // bodies this close count as touching
constexpr float kNeighbourMargin = 0.05f;  // how far beyond its bounds a moving collider looks
constexpr float kSearchSlack = 0.5f;       // and how much farther, so the search serves a while
constexpr int kSolverPasses = 4;
constexpr float kFriction = 0.4f;  // sliding speed lost, as a share of the speed stopped by a contact
constexpr float kFar = std::numeric_limits<float>::max();
constexpr int kUnmoved = -1, kMovedByMany = -2;  // who moved a body in a solver pass, if not one pair


template <class T>
T* Find(ObjectId id) {
  return static_cast<T*>(Object::Resolve(id));
}

std::uint64_t KeyOf(std::uint32_t s1, std::uint32_t s2) {
  const std::uint32_t lo = std::min(s1, s2), hi = std::max(s1, s2);
  return (static_cast<std::uint64_t>(lo) << 32) | hi;
}

bool HasSerial(std::uint64_t key, std::uint32_t serial) {
  return static_cast<std::uint32_t>(key >> 32) == serial || static_cast<std::uint32_t>(key) == serial;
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

PhysicsModule::PhysicsModule(World& world) : world_(world) {}

PhysicsModule::~PhysicsModule() {
  // Objects go before modules, so these are normally empty already.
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

void PhysicsModule::SetGravity(Vector3 gravity) {
  if (!gravity.IsFinite()) {
    Log::Warning("Physics: gravity must be a finite vector; it stays as it was");
    return;
  }
  gravity_ = gravity;
}

// ---- registration -----------------------------------------------------------------------

void PhysicsModule::Add(Collider& c) {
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
  p.serial = ++nextSerial_;
  p.trigger = c.isTrigger();
  c.module_ = this;
  c.proxy_ = slot;
  ++liveProxies_;
  const int node = Acquire(&c.transform());
  placing_[static_cast<std::size_t>(slot)].node = node;
  RefreshShape(slot);
  listsDirty_ = true;
}

void PhysicsModule::Remove(Collider& c) {
  const int slot = c.proxy_;
  if (slot < 0) return;
  Proxy& p = proxies_[static_cast<std::size_t>(slot)];
  // Its trigger contacts end; the other sides hear of it at the next step, or during the destroy
  // if either collider is destroyed before then.
  auto ends = std::remove_if(triggerPairs_.begin(), triggerPairs_.end(), [&](const Pair& pair) {
    if (pair.a != slot && pair.b != slot) return false;
    const ObjectId a = proxies_[static_cast<std::size_t>(pair.a)].collider->Id();
    const ObjectId b = proxies_[static_cast<std::size_t>(pair.b)].collider->Id();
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

bool PhysicsModule::CancelUndelivered(ObjectId a, ObjectId b) {
  if (stepBatch_ == nullptr) return false;
  bool enterCancelled = false;
  for (std::size_t k = stepCurrent_ + 1; k < stepBatch_->size(); ++k) {
    Event& e = (*stepBatch_)[k];
    if (e.a != a || e.b != b) continue;
    if (e.kind == EventKind::TriggerEnter) enterCancelled = true;
    if (e.kind == EventKind::TriggerEnter || e.kind == EventKind::TriggerStay) e.kind = EventKind::None;
  }
  return enterCancelled;
}

void PhysicsModule::TriggerChanged(Collider& c) {
  if (c.proxy_ >= 0) proxies_[static_cast<std::size_t>(c.proxy_)].trigger = c.isTrigger();
}

void PhysicsModule::ShapeChanged(Collider& c) {
  if (c.proxy_ >= 0) RefreshShape(c.proxy_);
}

void PhysicsModule::AddBody(Rigidbody& body) {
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
  body.module_ = this;
  listsDirty_ = true;
}

void PhysicsModule::RemoveBody(Rigidbody& body) {
  if (body.slot_ < 0) return;
  bodies_[static_cast<std::size_t>(body.slot_)] = nullptr;
  freeBodies_.push_back(body.slot_);
  body.slot_ = -1;
  body.proxies_.clear();
  listsDirty_ = true;
}

Rigidbody* PhysicsModule::FindBody(const Collider& collider) {
  for (const Transform* t = &collider.transform(); t != nullptr; t = t->parent())
    for (const auto& component : t->gameObject().components())
      if (auto* body = dynamic_cast<Rigidbody*>(component.get()); body != nullptr && body->slot_ >= 0) return body;
  return nullptr;
}

// ---- upkeep -------------------------------------------------------------------------------

void PhysicsModule::EnsureLists() {
  if (!listsDirty_) return;
  listsDirty_ = false;
  for (Rigidbody* b : bodies_)
    if (b != nullptr) b->proxies_.clear();
  moving_.clear();
  treeItems_.clear();
  for (int slot = 0; slot < static_cast<int>(proxies_.size()); ++slot) {
    Proxy& p = proxies_[static_cast<std::size_t>(slot)];
    if (p.collider == nullptr) continue;
    p.body = FindBody(*p.collider);
    p.moving = p.mover != nullptr || p.body != nullptr;
    if (p.moving) {
      moving_.push_back(slot);
      if (p.body != nullptr && p.mover == nullptr) p.body->proxies_.push_back(slot);
    } else {
      treeItems_.push_back({slot, p.valid ? p.box.Expanded(kFatMargin) : geometry::Aabb{}});
    }
  }
  tree_.Build(treeItems_);
}

int PhysicsModule::Acquire(const Transform* t) {
  if (const auto it = nodeOf_.find(t); it != nodeOf_.end()) {
    ++nodes_[static_cast<std::size_t>(it->second)].refs;
    return it->second;
  }
  const int parent = t->parent() != nullptr ? Acquire(t->parent()) : -1;
  int n;
  if (!freeNodes_.empty()) {
    n = freeNodes_.back();
    freeNodes_.pop_back();
  } else {
    n = static_cast<int>(nodes_.size());
    nodes_.emplace_back();
  }
  Node& node = nodes_[static_cast<std::size_t>(n)];
  node = Node{};
  node.transform = t;
  node.parent = parent;
  node.refs = 1;
  node.version = t->localVersion();
  node.stamp = ++tick_;
  nodeOf_[t] = n;
  orderDirty_ = true;
  return n;
}

void PhysicsModule::Release(int n) {
  while (n >= 0) {
    Node& node = nodes_[static_cast<std::size_t>(n)];
    if (--node.refs > 0) return;
    if (node.transform != nullptr) nodeOf_.erase(node.transform);
    const int parent = node.parent;
    node = Node{};
    freeNodes_.push_back(n);
    orderDirty_ = true;
    n = parent;
  }
}

std::uint64_t PhysicsModule::Effective(int n) {
  Node* node = &nodes_[static_cast<std::size_t>(n)];
  if (node->checked == round_) return node->effective;
  node->checked = round_;
  // A child reaches its parent's node only after seeing that the parent is still the one it had,
  // so a transform destroyed since is never looked at.
  const Transform* t = node->transform;
  if (t == nullptr) return node->effective = node->stamp;  // its collider is on its way out
  const Transform* parent = t->parent();
  bool moved = parent != nullptr;
  if (node->parent >= 0) {
    const Transform* had = nodes_[static_cast<std::size_t>(node->parent)].transform;
    moved = had == nullptr || had != parent;
  }
  if (moved) {
    const int old = node->parent;
    const int now = parent != nullptr ? Acquire(parent) : -1;  // may grow nodes_
    node = &nodes_[static_cast<std::size_t>(n)];
    node->parent = now;
    node->stamp = ++tick_;
    orderDirty_ = true;
    Release(old);
    node = &nodes_[static_cast<std::size_t>(n)];
    listsDirty_ = true;  // re-parented: the body a collider moves with may be another
  }
  if (node->version != t->localVersion()) {
    node->version = t->localVersion();
    node->stamp = ++tick_;
  }
  std::uint64_t e = node->stamp;
  if (node->parent >= 0) {
    const int up = node->parent;
    const std::uint64_t above = Effective(up);
    node = &nodes_[static_cast<std::size_t>(n)];
    e = std::max(e, above);
  }
  node->effective = e;
  return e;
}

void PhysicsModule::Order() {
  // By depth: a node's parent is always one level up.
  orderDirty_ = false;
  order_.clear();
  depth_.assign(nodes_.size(), -1);
  int deepest = 0;
  for (int n = 0; n < static_cast<int>(nodes_.size()); ++n) {
    if (nodes_[static_cast<std::size_t>(n)].refs == 0) continue;
    int d = 0;
    for (int up = nodes_[static_cast<std::size_t>(n)].parent; up >= 0; up = nodes_[static_cast<std::size_t>(up)].parent) {
      if (depth_[static_cast<std::size_t>(up)] >= 0) {
        d += depth_[static_cast<std::size_t>(up)] + 1;
        break;
      }
      ++d;
    }
    depth_[static_cast<std::size_t>(n)] = d;
    deepest = std::max(deepest, d);
  }
  for (int d = 0; d <= deepest; ++d)
    for (int n = 0; n < static_cast<int>(nodes_.size()); ++n)
      if (depth_[static_cast<std::size_t>(n)] == d) order_.push_back(n);
}

void PhysicsModule::Touched(int n) {
  Node& node = nodes_[static_cast<std::size_t>(n)];
  node.version = node.transform->localVersion();
  node.stamp = ++tick_;
}

void PhysicsModule::Sync(int slot) {
  ++round_;
  const Placing& placing = placing_[static_cast<std::size_t>(slot)];
  if (Effective(placing.node) > placing.placed) RefreshShape(slot);
}

void PhysicsModule::RefreshShape(int slot) {
  Proxy& p = proxies_[static_cast<std::size_t>(slot)];
  p.shape = p.collider->ComputeShape(Collider::PoseOf(p.collider->transform()));
  placing_[static_cast<std::size_t>(slot)].placed = tick_;
  p.valid = p.shape.IsFinite();
  if (p.valid) {
    p.box = p.shape.Bounds();
    p.warned = false;
  } else {
    p.box = {};
    if (!p.warned) {
      p.warned = true;
      Log::Warning("Physics: the collider on '" + p.collider->name() +
                   "' has a position, rotation, scale or size that is not a number; it is left out until they are "
                   "numbers again");
    }
  }
  PlaceInTree(slot);
}

void PhysicsModule::PlaceInTree(int slot) {
  const Proxy& p = proxies_[static_cast<std::size_t>(slot)];
  if (listsDirty_ || p.moving || !tree_.Has(slot)) return;
  const geometry::Aabb& leaf = tree_.Box(slot);
  if (p.valid) {
    if (leaf.Empty() || !leaf.Contains(p.box)) tree_.Update(slot, p.box.Expanded(kFatMargin));
  } else if (!leaf.Empty()) {
    tree_.Update(slot, geometry::Aabb{});
  }
}

void PhysicsModule::SyncAll() {
  // Every transform once, parents before children, so that each node finds its parent's newest
  // stamp already worked out; then every collider against its node.
  ++round_;
  for (;;) {
    if (orderDirty_) Order();
    bool relinked = false;
    for (const int n : order_) {
      Node& node = nodes_[static_cast<std::size_t>(n)];
      const Transform* t = node.transform;
      if (t == nullptr) {
        node.effective = node.stamp;  // its collider is on its way out
        node.checked = round_;
        continue;
      }
      const Transform* had = node.parent >= 0 ? nodes_[static_cast<std::size_t>(node.parent)].transform : nullptr;
      if (t->parent() != had || (node.parent >= 0 && had == nullptr)) {
        Effective(n);  // re-parented: the careful way, which links it anew
        relinked = true;
        break;
      }
      if (node.version != t->localVersion()) {
        node.version = t->localVersion();
        node.stamp = ++tick_;
      }
      const std::uint64_t above = node.parent >= 0 ? nodes_[static_cast<std::size_t>(node.parent)].effective : 0;
      node.effective = std::max(node.stamp, above);
      node.checked = round_;
    }
    if (!relinked) break;
    ++round_;  // the order changed under the pass: go over it again
  }
  for (int slot = 0; slot < static_cast<int>(placing_.size()); ++slot) {
    const Placing& placing = placing_[static_cast<std::size_t>(slot)];
    if (placing.node >= 0 && nodes_[static_cast<std::size_t>(placing.node)].effective > placing.placed)
      RefreshShape(slot);
  }
  // A tree whose leaves have moved a lot answers slowly; build it afresh now and then.
  if (tree_.UpdatesSinceBuild() > 2 * tree_.Size() + 64) listsDirty_ = true;
  EnsureLists();
}

void PhysicsModule::SyncTransforms() {
  EnsureLists();
  SyncAll();
}

bool PhysicsModule::Excluded(const Proxy& p, const Proxy& q) const {
  if (&p.collider->gameObject() == &q.collider->gameObject()) return true;
  if (p.body != nullptr && p.body == q.body) return true;
  if (p.mover != nullptr && q.collider->transform().IsChildOf(p.collider->transform())) return true;
  if (q.mover != nullptr && p.collider->transform().IsChildOf(q.collider->transform())) return true;
  return false;
}

PhysicsModule::Pair PhysicsModule::MakePair(int a, int b) const {
  const Proxy& pa = proxies_[static_cast<std::size_t>(a)];
  const Proxy& pb = proxies_[static_cast<std::size_t>(b)];
  // The trigger side first; otherwise the older collider.
  const bool swap = pa.trigger == pb.trigger ? pa.serial > pb.serial : !pa.trigger;
  if (swap) return {KeyOf(pa.serial, pb.serial), b, a};
  return {KeyOf(pa.serial, pb.serial), a, b};
}

// ---- queries ------------------------------------------------------------------------------

bool PhysicsModule::Raycast(Vector3 origin, Vector3 direction, float maxDistance, int layerMask, RaycastHit* hit,
                            TriggerQuery triggers) {
  if (!origin.IsFinite() || !direction.IsFinite() || std::isnan(maxDistance)) {
    Log::Warning("Physics: a raycast was given an origin, direction or length that is not a number; it hits nothing");
    return false;
  }
  if (!(maxDistance > 0)) return false;
  const float length = direction.magnitude();
  if (!(length > 1e-12f)) return false;
  const Vector3 d = direction / length;
  EnsureLists();
  const Vector3 inverse = geometry::InverseDirection(d);
  const LayerMask mask(layerMask);
  int best = -1;
  float bestDistance = maxDistance;
  Vector3 bestNormal;
  auto test = [&](int slot, float& maxT) {
    const Proxy& p = proxies_[static_cast<std::size_t>(slot)];
    if (p.collider == nullptr || !p.valid) return;
    if (p.trigger && triggers == TriggerQuery::Ignore) return;
    float t = 0;
    Vector3 n;
    if (!geometry::Raycast(p.shape, origin, d, maxT, t, n)) return;
    if (best >= 0 && !(t < maxT)) return;
    // The layer last: it is read from the object, and most shapes tried are missed anyway.
    if (!mask.Contains(p.collider->gameObject().layer())) return;
    best = slot;
    maxT = t;
    bestNormal = n;
  };
  tree_.Ray(origin, d, inverse, bestDistance, test);
  const geometry::Aabb reach = geometry::Aabb::Union(
      {origin, origin}, std::isfinite(bestDistance) ? geometry::Aabb{origin + d * bestDistance, origin + d * bestDistance}
                                                    : geometry::Aabb{{-kFar, -kFar, -kFar}, {kFar, kFar, kFar}});
  for (int slot : moving_) {
    const Proxy& p = proxies_[static_cast<std::size_t>(slot)];
    if (!p.valid || !reach.Overlaps(p.box) || p.box.RayEntry(origin, inverse, bestDistance) < 0) continue;
    test(slot, bestDistance);
  }
  if (best < 0) return false;
  if (hit != nullptr) {
    hit->collider = proxies_[static_cast<std::size_t>(best)].collider;
    hit->distance = bestDistance;
    hit->point = origin + d * bestDistance;
    hit->normal = bestNormal;
  }
  return true;
}

void PhysicsModule::CollectSolids(int self, const geometry::Aabb& area, std::vector<int>& out) {
  out.clear();
  const Proxy& me = proxies_[static_cast<std::size_t>(self)];
  tree_.Query(area, [&](int slot) {
    const Proxy& q = proxies_[static_cast<std::size_t>(slot)];
    if (q.collider == nullptr || !q.valid || q.trigger || Excluded(me, q)) return;
    out.push_back(slot);
  });
  for (int slot : moving_) {
    if (slot == self) continue;
    const Proxy& q = proxies_[static_cast<std::size_t>(slot)];
    if (!q.valid || q.trigger || !q.box.Overlaps(area) || Excluded(me, q)) continue;
    out.push_back(slot);
  }
}

void PhysicsModule::MoverPlaced(int slot, const geometry::Shape& shape) {
  Proxy& p = proxies_[static_cast<std::size_t>(slot)];
  p.shape = shape;
  p.valid = shape.IsFinite();
  p.box = p.valid ? shape.Bounds() : geometry::Aabb{};
  Touched(placing_[static_cast<std::size_t>(slot)].node);  // the colliders below it follow at the next step
  placing_[static_cast<std::size_t>(slot)].placed = tick_;
}

// ---- the step -----------------------------------------------------------------------------

void PhysicsModule::OnPhase(Phase phase) {
  if (phase == Phase::Physics) Simulate(static_cast<float>(world_.time().FixedDeltaTime()));
}

void PhysicsModule::Simulate(float dt) {
  if (!(dt >= 0) || !std::isfinite(dt)) dt = 0;
  EnsureLists();
  SyncAll();
  StepBodies(dt);
  FindTriggers();
  CompareContacts();

  std::vector<Event> pending;
  pending.swap(pendingExits_);
  std::vector<Event> events;
  events.swap(events_);
  Deliver(pending, false);
  Deliver(events, true);
  // Keep the buffers' room for the next step, unless a hook filled the members meanwhile.
  events.clear();
  if (events_.empty()) events_.swap(events);
  pending.clear();
  if (pendingExits_.empty()) pendingExits_.swap(pending);
}

void PhysicsModule::FindNeighbours(int slot) {
  Proxy& p = proxies_[static_cast<std::size_t>(slot)];
  if (!p.valid) {
    p.neighbours.clear();
    p.searchedVersion = 0;
    return;
  }
  const geometry::Aabb reach = p.box.Expanded(kNeighbourMargin);
  if (p.searchedVersion == tree_.Version() && p.searched.Contains(reach)) return;
  p.searched = reach.Expanded(kSearchSlack);
  p.searchedVersion = tree_.Version();
  p.neighbours.clear();
  tree_.Query(p.searched, [&](int s) {
    const Proxy& q = proxies_[static_cast<std::size_t>(s)];
    if (q.collider != nullptr && q.valid) p.neighbours.push_back(s);
  });
}

void PhysicsModule::FindMovingPairs() {
  // Their bounds side by side first: the pairs are tried on a small array, not on the proxies.
  movingBoxes_.clear();
  for (int slot : moving_) {
    const Proxy& p = proxies_[static_cast<std::size_t>(slot)];
    movingBoxes_.push_back(p.valid ? p.box.Expanded(kNeighbourMargin) : geometry::Aabb{});
  }
  movingPairs_.clear();
  for (std::size_t i = 0; i < moving_.size(); ++i)
    for (std::size_t j = i + 1; j < moving_.size(); ++j)
      if (movingBoxes_[i].Overlaps(movingBoxes_[j]) &&
          !Excluded(proxies_[static_cast<std::size_t>(moving_[i])], proxies_[static_cast<std::size_t>(moving_[j])]))
        movingPairs_.emplace_back(moving_[i], moving_[j]);
  pairsStale_ = false;
}

void PhysicsModule::MoveBody(Rigidbody& body, Vector3 delta) {
  for (int slot : body.proxies_) {
    Proxy& p = proxies_[static_cast<std::size_t>(slot)];
    if (!p.valid) continue;
    p.shape.Translate(delta);
    p.box = p.box.Translated(delta);
  }
  activeMoved_[static_cast<std::size_t>(body.stepIndex_)] += delta;
}

void PhysicsModule::StepBodies(float dt) {
  active_.clear();
  activeMoved_.clear();
  solidPairs_.clear();
  touches_.clear();

  // Gravity, forces and drag; then the move they make.
  for (Rigidbody* b : bodies_) {
    if (b == nullptr) continue;
    b->stepIndex_ = -1;
    if (b->isKinematic_) {
      b->acceleration_ = {};
      continue;
    }
    if (!b->transform().localPosition().IsFinite()) {
      if (!b->warned_) {
        b->warned_ = true;
        Log::Warning("Physics: the body on '" + b->name() + "' has a position that is not a number; it does not move");
      }
      continue;
    }
    b->warned_ = false;
    Vector3 v = b->velocity_;
    if (b->useGravity_) v += gravity_ * dt;
    v += b->acceleration_ * dt;
    b->acceleration_ = {};
    if (b->drag_ > 0) v *= std::max(0.0f, 1.0f - b->drag_ * dt);
    b->velocity_ = v;
    b->stepIndex_ = static_cast<int>(active_.size());
    active_.push_back(b);
    activeMoved_.push_back({});
    MoveBody(*b, v * dt);
  }

  for (int slot : moving_) FindNeighbours(slot);

  // What each dynamic body's solid colliders may touch: statics, then other bodies and movers.
  for (Rigidbody* b : active_)
    for (int p : b->proxies_) {
      const Proxy& pp = proxies_[static_cast<std::size_t>(p)];
      if (!pp.valid || pp.trigger) continue;
      const geometry::Aabb reach = pp.box.Expanded(kContactMargin);
      for (const int q : pp.neighbours) {
        const Proxy& qq = proxies_[static_cast<std::size_t>(q)];
        if (qq.trigger || !reach.Overlaps(qq.box) || Excluded(pp, qq)) continue;
        solidPairs_.push_back({p, q, nullptr});
      }
    }
  FindMovingPairs();
  for (const auto& [p, q] : movingPairs_) {
    const Proxy& pp = proxies_[static_cast<std::size_t>(p)];
    const Proxy& qq = proxies_[static_cast<std::size_t>(q)];
    if (pp.trigger || qq.trigger) continue;
    const bool pDynamic = pp.mover == nullptr && pp.body != nullptr && pp.body->stepIndex_ >= 0;
    const bool qDynamic = qq.mover == nullptr && qq.body != nullptr && qq.body->stepIndex_ >= 0;
    if (!pDynamic && !qDynamic) continue;
    if (!pp.box.Expanded(kContactMargin).Overlaps(qq.box)) continue;
    if (pDynamic && qDynamic) {
      solidPairs_.push_back({p, q, qq.body});
    } else if (pDynamic) {
      solidPairs_.push_back({p, q, nullptr});
    } else {
      solidPairs_.push_back({q, p, nullptr});
    }
  }

  // Each pass tries every pair whose bodies were moved by another pair in the pass before; a
  // pair that alone pushed its body out is done, so a body resting on one thing costs one test.
  pushed_.assign(active_.size(), 0.0f);
  movedBy_.assign(active_.size(), kUnmoved);
  for (int pass = 0; pass < kSolverPasses; ++pass) {
    movedNow_.assign(active_.size(), kUnmoved);
    bool any = false;
    for (int k = 0; k < static_cast<int>(solidPairs_.size()); ++k) {
      const SolidPair& sp = solidPairs_[static_cast<std::size_t>(k)];
      Rigidbody& a = *proxies_[static_cast<std::size_t>(sp.p)].body;
      const std::size_t ia = static_cast<std::size_t>(a.stepIndex_);
      const std::size_t ib = sp.other != nullptr ? static_cast<std::size_t>(sp.other->stepIndex_) : ia;
      auto byOther = [&](std::size_t i) { return movedBy_[i] == kMovedByMany || (movedBy_[i] >= 0 && movedBy_[i] != k); };
      if (pass > 0 && !byOther(ia) && !(sp.other != nullptr && byOther(ib))) continue;
      const Vector3 beforeA = activeMoved_[ia], beforeB = activeMoved_[ib];
      if (sp.other != nullptr) {
        SolveBodies(a, sp.p, *sp.other, sp.q);
      } else {
        SolveFixed(a, sp.p, sp.q);
      }
      auto note = [&](std::size_t i, Vector3 before) {
        const float moved = (activeMoved_[i] - before).magnitude();
        if (moved <= 0) return;
        any = true;
        pushed_[i] += moved;
        movedNow_[i] = movedNow_[i] == kUnmoved || movedNow_[i] == k ? k : kMovedByMany;
      };
      note(ia, beforeA);
      if (sp.other != nullptr) note(ib, beforeB);
    }
    if (!any) break;
    movedBy_.swap(movedNow_);
  }

  // Bodies take their new places; the copies of their transforms follow, so the next step does
  // not place them again.
  for (std::size_t i = 0; i < active_.size(); ++i) {
    Rigidbody& b = *active_[i];
    const Vector3 moved = activeMoved_[i];
    if (moved == Vector3{}) continue;
    Transform& t = b.transform();
    if (t.parent() == nullptr) {
      t.SetLocalPosition(t.localPosition() + moved);
    } else {
      t.SetPosition(t.position() + moved);
    }
    // Its colliders were moved with it exactly, its children's too: all are placed.
    if (!b.proxies_.empty())
      for (int n = placing_[static_cast<std::size_t>(b.proxies_[0])].node; n >= 0;
           n = nodes_[static_cast<std::size_t>(n)].parent)
        if (nodes_[static_cast<std::size_t>(n)].transform == &t) {
          Touched(n);
          break;
        }
    for (int slot : b.proxies_) placing_[static_cast<std::size_t>(slot)].placed = tick_;
    // Pushed far: its neighbours may be others now, for the triggers.
    if (pushed_[i] > kNeighbourMargin * 0.5f) {
      for (int slot : b.proxies_) FindNeighbours(slot);
      pairsStale_ = true;
    }
  }
}

void PhysicsModule::RecordTouch(int p, int q, const geometry::Contact& c, Vector3 relativeVelocity) {
  const Proxy& pp = proxies_[static_cast<std::size_t>(p)];
  const Proxy& qq = proxies_[static_cast<std::size_t>(q)];
  touches_.push_back({{KeyOf(pp.serial, qq.serial), p, q}, c.point, c.normal, relativeVelocity});
}

void PhysicsModule::SolveFixed(Rigidbody& body, int p, int q) {
  const Proxy& pp = proxies_[static_cast<std::size_t>(p)];
  const Proxy& qq = proxies_[static_cast<std::size_t>(q)];
  geometry::Contact c;
  if (!geometry::Collide(pp.shape, qq.shape, kContactMargin, c)) return;
  RecordTouch(p, q, c, body.velocity_);
  if (c.depth <= 0) return;
  MoveBody(body, c.normal * c.depth);
  Vector3 v = body.velocity_;
  const float vn = Vector3::Dot(v, c.normal);
  if (vn >= 0) return;
  v -= c.normal * vn;  // what went into the surface is gone
  const float slide = v.magnitude();
  const float grip = kFriction * -vn;
  v = slide <= grip ? Vector3{} : v * ((slide - grip) / slide);
  body.velocity_ = v;
}

void PhysicsModule::SolveBodies(Rigidbody& a, int p, Rigidbody& b, int q) {
  const Proxy& pp = proxies_[static_cast<std::size_t>(p)];
  const Proxy& qq = proxies_[static_cast<std::size_t>(q)];
  geometry::Contact c;
  if (!geometry::Collide(pp.shape, qq.shape, kContactMargin, c)) return;
  RecordTouch(p, q, c, a.velocity_ - b.velocity_);
  if (c.depth <= 0) return;
  const float wa = 1.0f / a.mass_, wb = 1.0f / b.mass_, w = wa + wb;
  MoveBody(a, c.normal * (c.depth * wa / w));
  MoveBody(b, c.normal * (-c.depth * wb / w));
  const Vector3 relative = a.velocity_ - b.velocity_;
  const float vn = Vector3::Dot(relative, c.normal);
  if (vn >= 0) return;
  Vector3 change = c.normal * -vn;  // of the relative velocity: stop the approach
  const Vector3 slide = relative - c.normal * vn;
  const float slideSpeed = slide.magnitude();
  if (slideSpeed > 0) change -= slide * (std::min(slideSpeed, kFriction * -vn) / slideSpeed);
  a.velocity_ += change * (wa / w);
  b.velocity_ -= change * (wb / w);
}

void PhysicsModule::FindTriggers() {
  currentTriggers_.clear();
  geometry::Contact c;
  for (std::size_t i = 0; i < moving_.size(); ++i) {
    const int p = moving_[i];
    const Proxy& pp = proxies_[static_cast<std::size_t>(p)];
    if (!pp.valid) continue;
    for (const int q : pp.neighbours) {
      const Proxy& qq = proxies_[static_cast<std::size_t>(q)];
      if (!(pp.trigger || qq.trigger) || !pp.box.Overlaps(qq.box) || Excluded(pp, qq)) continue;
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

void PhysicsModule::CompareContacts() {
  events_.clear();
  auto event = [&](EventKind kind, const Pair& pair) {
    Event e{};
    e.kind = kind;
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

// ---- delivery -----------------------------------------------------------------------------

template <class Call>
void PhysicsModule::Send(Collider& self, ObjectId other, Call&& call) {
  ObjectId objects[2] = {self.gameObject().Id(), {}};
  const Rigidbody* body =
      self.proxy_ >= 0 && !listsDirty_ ? proxies_[static_cast<std::size_t>(self.proxy_)].body : FindBody(self);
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

void PhysicsModule::Deliver(std::vector<Event>& events, bool stepBatch) {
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

void PhysicsModule::DeliverOne(const Event& e) {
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
          collision.rigidbody = FindBody(o);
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

void PhysicsModule::DeliverHit(CharacterController& mover, ObjectId collider, const ControllerColliderHit& hit) {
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

void PhysicsModule::OnComponentDestroyed(Component& component) {
  if (!nodeOf_.empty())
    if (const auto* t = dynamic_cast<const Transform*>(&component))
      if (const auto it = nodeOf_.find(t); it != nodeOf_.end()) {
        // Colliders that hung from it have been moved away (the others go with it); they find
        // out at their next check, without this transform being looked at again.
        nodes_[static_cast<std::size_t>(it->second)].transform = nullptr;
        nodeOf_.erase(it);
      }
  if (pendingExits_.empty()) return;
  const auto* collider = dynamic_cast<const Collider*>(&component);
  if (collider == nullptr) return;
  // Its contacts end now, while it still exists for the other side to look at.
  const ObjectId id = collider->Id();
  const auto split = std::stable_partition(pendingExits_.begin(), pendingExits_.end(),
                                           [&](const Event& e) { return !(e.a == id || e.b == id); });
  std::vector<Event> now(split, pendingExits_.end());
  pendingExits_.erase(split, pendingExits_.end());
  Deliver(now, false);
}

}  // namespace engine
