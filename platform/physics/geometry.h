#pragma once
// Shapes in world space and the tests between them: overlap with depth and normal, rays, bounds.
// Two kinds cover every collider: a capsule (a segment with a radius; a sphere is a capsule whose
// segment is a point) and an oriented box. All lengths are world units.

#include <algorithm>
#include <cstdint>
#include <limits>

#include "platform/core/math.h"

namespace engine::geometry {

struct Aabb {
  Vector3 min{std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
              std::numeric_limits<float>::max()};
  Vector3 max{-std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(),
              -std::numeric_limits<float>::max()};

  [[nodiscard]] bool Overlaps(const Aabb& o) const {
    return min.x <= o.max.x && max.x >= o.min.x && min.y <= o.max.y && max.y >= o.min.y && min.z <= o.max.z &&
           max.z >= o.min.z;
  }
  [[nodiscard]] bool Contains(const Aabb& inner) const {
    return min.x <= inner.min.x && min.y <= inner.min.y && min.z <= inner.min.z && max.x >= inner.max.x &&
           max.y >= inner.max.y && max.z >= inner.max.z;
  }
  [[nodiscard]] Aabb Expanded(float margin) const {
    return {{min.x - margin, min.y - margin, min.z - margin}, {max.x + margin, max.y + margin, max.z + margin}};
  }
  [[nodiscard]] Aabb Translated(Vector3 d) const { return {min + d, max + d}; }
  [[nodiscard]] Vector3 Center() const { return (min + max) * 0.5f; }
  [[nodiscard]] bool Empty() const { return min.x > max.x; }
  [[nodiscard]] static Aabb Union(const Aabb& a, const Aabb& b) {
    return {{std::min(a.min.x, b.min.x), std::min(a.min.y, b.min.y), std::min(a.min.z, b.min.z)},
            {std::max(a.max.x, b.max.x), std::max(a.max.y, b.max.y), std::max(a.max.z, b.max.z)}};
  }
  // Entry distance of a ray (1/direction given) within [0, maxT], or a negative number for a miss.
  // Here, so that tree walks inline it.
  [[nodiscard]] float RayEntry(Vector3 o, Vector3 inv, float maxT) const {
    if (Empty()) return -1;
    float t1 = (min.x - o.x) * inv.x, t2 = (max.x - o.x) * inv.x;
    float tmin = std::min(t1, t2), tmax = std::max(t1, t2);
    t1 = (min.y - o.y) * inv.y;
    t2 = (max.y - o.y) * inv.y;
    tmin = std::max(tmin, std::min(t1, t2));
    tmax = std::min(tmax, std::max(t1, t2));
    t1 = (min.z - o.z) * inv.z;
    t2 = (max.z - o.z) * inv.z;
    tmin = std::max(tmin, std::min(t1, t2));
    tmax = std::min(tmax, std::max(t1, t2));
    tmin = std::max(tmin, 0.0f);
    if (tmax < tmin || tmin > maxT) return -1;
    return tmin;
  }
};

// 1/direction for Aabb::RayEntry, with zero components made safe.
[[nodiscard]] Vector3 InverseDirection(Vector3 direction);

enum class ShapeKind : std::uint8_t { Capsule, Box };

struct Shape {
  ShapeKind kind = ShapeKind::Capsule;
  // Capsule: the segment a-b and the radius (a == b for a sphere).
  Vector3 a, b;
  float radius = 0;
  // Box: centre, unit axes and half extents along them.
  Vector3 center;
  Vector3 axis[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  Vector3 half;

  [[nodiscard]] static Shape Capsule(Vector3 a, Vector3 b, float radius);
  [[nodiscard]] static Shape Box(Vector3 center, Quaternion rotation, Vector3 half);

  [[nodiscard]] Aabb Bounds() const;
  [[nodiscard]] bool IsFinite() const;
  void Translate(Vector3 d);
  // Strictly inside (a point on the surface is not).
  [[nodiscard]] bool Contains(Vector3 p) const;
};

struct Contact {
  Vector3 normal;     // unit, pointing from the second shape toward the first
  float depth = 0;    // > 0: overlapping by that much; < 0: apart by up to the margin given
  Vector3 point;      // on the second shape's surface (for two boxes, near it)
  float along = 0;    // where on the first shape's segment the contact is (0 to 1; capsules only)
  // How much the second shape's surface faces up at the point: for a box, the most upward of the
  // faces the point lies on (an edge belongs to two); otherwise the normal's y.
  float surfaceUp = 0;
  bool onEdge = false;  // the point is on an edge or corner of a box
};

// Whether the shapes overlap or are closer than `margin`; fills the contact when they do.
bool Collide(const Shape& first, const Shape& second, float margin, Contact& out);

// The first crossing of the surface by a ray from outside the shape (direction of unit length),
// within maxDistance. A ray that starts inside the shape does not hit it.
bool Raycast(const Shape& shape, Vector3 origin, Vector3 direction, float maxDistance, float& distance,
             Vector3& normal);

// Closest points of two segments; returns the squared distance between them.
float ClosestSegmentSegment(Vector3 p1, Vector3 q1, Vector3 p2, Vector3 q2, Vector3& c1, Vector3& c2, float& s);

}  // namespace engine::geometry
