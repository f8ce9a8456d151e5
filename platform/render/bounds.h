#pragma once
// Bounds: an axis-aligned box in world space, as a renderer's bounds() gives it. Lengths are
// world units; `extents` is half the size along each axis.
//   engine::Bounds b = renderer.bounds();
//   if (b.Contains(point)) ...

#include "platform/core/math.h"

namespace engine {

struct Bounds {
  Vector3 center;
  Vector3 extents;  // half the size, world units

  [[nodiscard]] static Bounds FromMinMax(Vector3 min, Vector3 max) { return {(min + max) * 0.5f, (max - min) * 0.5f}; }
  [[nodiscard]] Vector3 min() const { return center - extents; }
  [[nodiscard]] Vector3 max() const { return center + extents; }
  [[nodiscard]] Vector3 size() const { return extents * 2.0f; }
  // On the surface counts as inside.
  [[nodiscard]] bool Contains(Vector3 p) const {
    const Vector3 lo = min(), hi = max();
    return p.x >= lo.x && p.x <= hi.x && p.y >= lo.y && p.y <= hi.y && p.z >= lo.z && p.z <= hi.z;
  }
  [[nodiscard]] bool Intersects(const Bounds& o) const {
    const Vector3 a = min(), b = max(), c = o.min(), d = o.max();
    return a.x <= d.x && b.x >= c.x && a.y <= d.y && b.y >= c.y && a.z <= d.z && b.z >= c.z;
  }
  constexpr bool operator==(const Bounds&) const = default;
};

}  // namespace engine
