// Placing colliders where their transforms are: one node per transform they hang from, compared
// with it once a step; the body lists; the tree of static colliders.

#include <algorithm>
#include <string>

#include "platform/core/log.h"
#include "platform/core/transform.h"
#include "platform/physics/physics_storage.h"
#include "platform/physics/rigidbody.h"

namespace engine {
namespace {

constexpr float kFatMargin = 0.1f;  // slack of a static collider's box in the tree, world units

}  // namespace

void PhysicsModule::Storage::EnsureLists() {
  if (!listsDirty_) return;
  listsDirty_ = false;
  for (Rigidbody* b : bodies_)
    if (b != nullptr) b->proxies_.clear();
  moving_.clear();
  treeItems_.clear();
  for (int slot = 0; slot < static_cast<int>(proxies_.size()); ++slot) {
    Proxy& p = proxies_[static_cast<std::size_t>(slot)];
    if (p.collider == nullptr) continue;
    p.body = PhysicsModule::FindBody(*p.collider);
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

int PhysicsModule::Storage::Acquire(const Transform* t) {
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

void PhysicsModule::Storage::Release(int n) {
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

std::uint64_t PhysicsModule::Storage::Effective(int n) {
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

void PhysicsModule::Storage::Order() {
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

void PhysicsModule::Storage::Touched(int n) {
  Node& node = nodes_[static_cast<std::size_t>(n)];
  node.version = node.transform->localVersion();
  node.stamp = ++tick_;
}

void PhysicsModule::Storage::Sync(int slot) {
  ++round_;
  const Placing& placing = placing_[static_cast<std::size_t>(slot)];
  if (Effective(placing.node) > placing.placed) RefreshShape(slot);
}

void PhysicsModule::Storage::RefreshShape(int slot) {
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

void PhysicsModule::Storage::PlaceInTree(int slot) {
  const Proxy& p = proxies_[static_cast<std::size_t>(slot)];
  if (listsDirty_ || p.moving || !tree_.Has(slot)) return;
  const geometry::Aabb& leaf = tree_.Box(slot);
  if (p.valid) {
    if (leaf.Empty() || !leaf.Contains(p.box)) tree_.Update(slot, p.box.Expanded(kFatMargin));
  } else if (!leaf.Empty()) {
    tree_.Update(slot, geometry::Aabb{});
  }
}

void PhysicsModule::Storage::SyncAll() {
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

void PhysicsModule::Storage::TransformDestroyed(const Transform& transform) {
  if (const auto it = nodeOf_.find(&transform); it != nodeOf_.end()) {
    // Colliders that hung from it have been moved away (the others go with it); they find out at
    // their next check, without this transform being looked at again.
    nodes_[static_cast<std::size_t>(it->second)].transform = nullptr;
    nodeOf_.erase(it);
  }
}

bool PhysicsModule::Storage::Excluded(const Proxy& p, const Proxy& q) const {
  if (&p.collider->gameObject() == &q.collider->gameObject()) return true;
  if (p.body != nullptr && p.body == q.body) return true;
  if (p.mover != nullptr && q.collider->transform().IsChildOf(p.collider->transform())) return true;
  if (q.mover != nullptr && p.collider->transform().IsChildOf(q.collider->transform())) return true;
  return false;
}

PhysicsModule::Storage::Pair PhysicsModule::Storage::MakePair(int a, int b) const {
  const Proxy& pa = proxies_[static_cast<std::size_t>(a)];
  const Proxy& pb = proxies_[static_cast<std::size_t>(b)];
  // The trigger side first; otherwise the older collider.
  const bool swap = pa.trigger == pb.trigger ? pa.serial > pb.serial : !pa.trigger;
  if (swap) return {KeyOf(pa.serial, pb.serial), b, a};
  return {KeyOf(pa.serial, pb.serial), a, b};
}

}  // namespace engine
