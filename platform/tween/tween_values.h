#pragma once
// Helpers for the values tweens move, private to platform/tween: raw reads and writes of the wide
// record's bytes, finiteness of each value type, and the arc between two rotations.
//
//   Store(s.wide[i].to, Vector3(1, 2, 3));
//   const Vector3 end = Load<Vector3>(s.wide[i].to);

#include <cmath>
#include <cstring>

#include "platform/core/math.h"

namespace engine::tween_detail {

template <class T>
T Load(const unsigned char* p) {
  T value;
  std::memcpy(&value, p, sizeof(T));
  return value;
}
template <class T>
void Store(unsigned char* p, const T& value) {
  static_assert(sizeof(T) <= 16, "a wide value is at most 16 bytes");
  std::memcpy(p, &value, sizeof(T));
}

inline bool Finite(int) { return true; }
inline bool Finite(float v) { return std::isfinite(v); }
inline bool Finite(Vector2 v) { return std::isfinite(v.x) && std::isfinite(v.y); }
inline bool Finite(Vector3 v) { return v.IsFinite(); }
inline bool Finite(Color c) {
  return std::isfinite(c.r) && std::isfinite(c.g) && std::isfinite(c.b) && std::isfinite(c.a);
}

// The shortest arc from one rotation to another, as a turn in the parent's frame: to = turn · from.
// `degrees` is the angle of the turn about the unit `axis`.
void Arc(Quaternion from, Quaternion to, Vector3& axis, float& degrees);

}  // namespace engine::tween_detail
