#include "platform/physics/bvh.h"

#include <algorithm>
#include <limits>

namespace engine::geometry {
namespace {

constexpr int kBins = 12;

float Area(const Aabb& b) {
  const Vector3 e = b.max - b.min;
  return e.x * e.y + e.y * e.z + e.z * e.x;
}

float Coordinate(Vector3 v, int axis) { return axis == 0 ? v.x : (axis == 1 ? v.y : v.z); }

// The bin of a centre along the axis, of centres spread over lo..lo + extent.
int BinOf(Vector3 centre, int axis, float lo, float extent) {
  return std::min(kBins - 1, static_cast<int>((Coordinate(centre, axis) - lo) / extent * kBins));
}

struct Split {
  int axis = -1;   // -1: no axis splits the centres
  int border = 0;  // items in bins up to this one go left
};

// Split where the two halves' surface areas, weighted by what they hold, are least: rays and
// boxes then visit few nodes, even with long pieces (floors, walls) among small ones. The centres
// are sorted into bins along each axis and every border between bins is tried.
Split BestSplit(const std::vector<Bvh::Item>& items, int begin, int end, const Aabb& centres) {
  float bestCost = std::numeric_limits<float>::max();
  Split best;
  for (int axis = 0; axis < 3; ++axis) {
    const float lo = Coordinate(centres.min, axis), extent = Coordinate(centres.max, axis) - lo;
    if (!(extent > 1e-6f)) continue;
    Aabb bins[kBins];
    int counts[kBins] = {};
    for (int i = begin; i < end; ++i) {
      const Bvh::Item& item = items[static_cast<std::size_t>(i)];
      const int bin = BinOf(item.box.Center(), axis, lo, extent);
      bins[bin] = Aabb::Union(bins[bin], item.box);
      ++counts[bin];
    }
    float rightArea[kBins];
    int rightCount[kBins];
    Aabb right;
    int count = 0;
    for (int b = kBins - 1; b > 0; --b) {
      right = Aabb::Union(right, bins[b]);
      count += counts[b];
      rightArea[b] = right.Empty() ? 0 : Area(right);
      rightCount[b] = count;
    }
    Aabb left;
    count = 0;
    for (int b = 0; b < kBins - 1; ++b) {
      left = Aabb::Union(left, bins[b]);
      count += counts[b];
      if (count == 0 || rightCount[b + 1] == 0) continue;
      const float cost = Area(left) * static_cast<float>(count) + rightArea[b + 1] * static_cast<float>(rightCount[b + 1]);
      if (cost < bestCost) {
        bestCost = cost;
        best = {axis, b};
      }
    }
  }
  return best;
}

}  // namespace

void Bvh::Clear() {
  nodes_.clear();
  std::fill(leafOf_.begin(), leafOf_.end(), -1);
  root_ = -1;
  size_ = 0;
  updates_ = 0;
  ++version_;
}

void Bvh::Build(std::vector<Item>& items) {
  Clear();
  size_ = items.size();
  if (items.empty()) return;
  int maxId = 0;
  for (const Item& i : items) maxId = std::max(maxId, i.id);
  if (leafOf_.size() < static_cast<std::size_t>(maxId) + 1) leafOf_.resize(static_cast<std::size_t>(maxId) + 1, -1);
  nodes_.reserve(items.size() * 2);
  root_ = BuildRange(items, 0, static_cast<int>(items.size()), -1);
}

int Bvh::BuildRange(std::vector<Item>& items, int begin, int end, int parent) {
  const int index = static_cast<int>(nodes_.size());
  nodes_.emplace_back();
  nodes_.back().parent = parent;
  if (end - begin == 1) {
    const Item& item = items[static_cast<std::size_t>(begin)];
    nodes_.back().box = item.box;
    nodes_.back().item = item.id;
    leafOf_[static_cast<std::size_t>(item.id)] = index;
    return index;
  }
  Aabb centres;
  for (int i = begin; i < end; ++i) {
    const Vector3 c = items[static_cast<std::size_t>(i)].box.Center();
    centres = Aabb::Union(centres, {c, c});
  }
  const Split best = BestSplit(items, begin, end, centres);
  int mid = begin + (end - begin) / 2;
  if (best.axis >= 0) {
    const float lo = Coordinate(centres.min, best.axis);
    const float extent = Coordinate(centres.max, best.axis) - lo;
    const auto split = std::partition(items.begin() + begin, items.begin() + end, [&](const Item& item) {
      return BinOf(item.box.Center(), best.axis, lo, extent) <= best.border;
    });
    mid = static_cast<int>(split - items.begin());
  }
  if (mid == begin || mid == end) {
    // Centres all in one place: any even split will do; by id, so that builds are repeatable.
    mid = begin + (end - begin) / 2;
    std::nth_element(items.begin() + begin, items.begin() + mid, items.begin() + end,
                     [](const Item& a, const Item& b) { return a.id < b.id; });
  }
  const int left = BuildRange(items, begin, mid, index);
  const int right = BuildRange(items, mid, end, index);
  Node& n = nodes_[static_cast<std::size_t>(index)];
  n.left = left;
  n.right = right;
  n.box = Aabb::Union(nodes_[static_cast<std::size_t>(left)].box, nodes_[static_cast<std::size_t>(right)].box);
  return index;
}

void Bvh::Update(int id, const Aabb& box) {
  if (!Has(id)) return;
  ++updates_;
  ++version_;
  int node = leafOf_[static_cast<std::size_t>(id)];
  nodes_[static_cast<std::size_t>(node)].box = box;
  for (node = nodes_[static_cast<std::size_t>(node)].parent; node >= 0; node = nodes_[static_cast<std::size_t>(node)].parent) {
    Node& n = nodes_[static_cast<std::size_t>(node)];
    n.box = Aabb::Union(nodes_[static_cast<std::size_t>(n.left)].box, nodes_[static_cast<std::size_t>(n.right)].box);
  }
}

}  // namespace engine::geometry
