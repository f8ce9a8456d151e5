#pragma once
// Bvh: a bounding-volume tree over the colliders that do not move by themselves (no body, not a
// mover). Built once over their boxes, each a little larger than its collider, so that small
// transform changes cost nothing; a collider that leaves its box updates its leaf and the boxes
// above it. Items are small integers (the physics module's proxy slots).

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "platform/physics/geometry.h"

namespace engine::geometry {

class Bvh {
 public:
  struct Item {
    int id;
    Aabb box;
  };

  // Replaces the tree; `items` is reordered.
  void Build(std::vector<Item>& items);
  void Clear();
  [[nodiscard]] bool Has(int id) const {
    return id >= 0 && static_cast<std::size_t>(id) < leafOf_.size() && leafOf_[id] >= 0;
  }
  [[nodiscard]] const Aabb& Box(int id) const { return nodes_[static_cast<std::size_t>(leafOf_[id])].box; }
  // New box for an item already in the tree.
  void Update(int id, const Aabb& box);
  // Leaf updates since the last build; the tree is worth rebuilding once they are many.
  [[nodiscard]] std::size_t UpdatesSinceBuild() const { return updates_; }
  [[nodiscard]] std::size_t Size() const { return size_; }

  // visit(id) for every item whose box overlaps `box`.
  template <class Visit>
  void Query(const Aabb& box, Visit&& visit) const {
    if (root_ < 0) return;
    int stack[kMaxDepth];
    int top = 0;
    stack[top++] = root_;
    while (top > 0) {
      const Node& n = nodes_[static_cast<std::size_t>(stack[--top])];
      if (!n.box.Overlaps(box)) continue;
      if (n.item >= 0) {
        visit(n.item);
      } else {
        stack[top++] = n.left;
        stack[top++] = n.right;
      }
    }
  }

  // visit(id, maxT) for every item whose box the ray enters before maxT; the visitor may lower
  // maxT (to the distance of a hit), which prunes what is farther. Nearer boxes come first.
  template <class Visit>
  void Ray(Vector3 origin, Vector3 direction, Vector3 inverseDirection, float& maxT, Visit&& visit) const {
    if (root_ < 0) return;
    // The box around the ray's whole length turns most nodes away before the slab test.
    Aabb segment{origin, origin};
    if (maxT < std::numeric_limits<float>::max()) {
      segment = Aabb::Union(segment, {origin + direction * maxT, origin + direction * maxT});
    } else {
      constexpr float kFar = std::numeric_limits<float>::max();
      segment = Aabb{{-kFar, -kFar, -kFar}, {kFar, kFar, kFar}};  // endless: everything
    }
    // Two arrays, not pairs: a pair written field by field and read back whole stalls.
    int stackNode[kMaxDepth];
    float stackT[kMaxDepth];  // where the ray enters that node's box
    int top = 0;
    const float rootT = nodes_[static_cast<std::size_t>(root_)].box.RayEntry(origin, inverseDirection, maxT);
    if (rootT < 0) return;
    auto push = [&](int node, float t) {
      stackNode[top] = node;
      stackT[top] = t;
      ++top;
    };
    push(root_, rootT);
    while (top > 0) {
      --top;
      if (stackT[top] > maxT) continue;  // a nearer hit was found meanwhile
      const Node& n = nodes_[static_cast<std::size_t>(stackNode[top])];
      if (n.item >= 0) {
        visit(n.item, maxT);
        continue;
      }
      const Aabb& lb = nodes_[static_cast<std::size_t>(n.left)].box;
      const Aabb& rb = nodes_[static_cast<std::size_t>(n.right)].box;
      const float tl = lb.Overlaps(segment) ? lb.RayEntry(origin, inverseDirection, maxT) : -1;
      const float tr = rb.Overlaps(segment) ? rb.RayEntry(origin, inverseDirection, maxT) : -1;
      // The nearer child goes on top, so that it is visited first.
      if (tl >= 0 && tr >= 0) {
        if (tl <= tr) {
          push(n.right, tr);
          push(n.left, tl);
        } else {
          push(n.left, tl);
          push(n.right, tr);
        }
      } else if (tl >= 0) {
        push(n.left, tl);
      } else if (tr >= 0) {
        push(n.right, tr);
      }
    }
  }

  // Changes with every build and update, so that what was found in the tree can be kept until
  // the tree changes.
  [[nodiscard]] std::uint64_t Version() const { return version_; }

 private:
  // Median splits keep the depth near log2 of the count; this bounds it for any count we can hold.
  static constexpr int kMaxDepth = 128;

  struct Node {
    Aabb box;
    int left = -1, right = -1, parent = -1;
    int item = -1;  // leaf: the item
  };

  int BuildRange(std::vector<Item>& items, int begin, int end, int parent);

  std::vector<Node> nodes_;
  std::vector<int> leafOf_;  // by item id; -1 when absent
  int root_ = -1;
  std::size_t size_ = 0;
  std::size_t updates_ = 0;
  std::uint64_t version_ = 0;
};

}  // namespace engine::geometry
