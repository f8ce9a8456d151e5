/*
 * Supplies small value types for geometry and colour, along with the scalar helpers they share.
 * Simple arithmetic is inline, much of it constexpr, while longer algorithms are defined in
 * math.cpp. Interpolation comes in clamped and unclamped forms, the clamped ones passing t through
 * Clamp01. Quaternions rotate vectors directly or feed Matrix4x4::TRS, whose matrices then
 * transform points and directions. Rotation code assumes unit quaternions unless it normalises
 * them itself, so hand-built ones should go through normalized() first.
 */
#pragma once
// Vectors, quaternions, colours and matrices in the engine's conventions: a left-handed space
// with +Y up and +Z forward, angles in degrees at the API, Euler angles applied Z, then X, then Y.

#include <algorithm>
#include <cmath>
#include <ostream>

namespace engine {

namespace Mathf {
inline constexpr float PI = 3.14159265358979323846f;
inline constexpr float Deg2Rad = PI / 180.0f;
inline constexpr float Rad2Deg = 180.0f / PI;
// The smallest normal float, so tests against it catch practically nothing but zero; it is no
// rounding tolerance. Approximately is meant for that.
inline constexpr float Epsilon = 1.17549435e-38f;

// NaN fails both comparisons and comes back unchanged, here and in the helpers built on this.
[[nodiscard]] inline float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }
[[nodiscard]] inline int Clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }
[[nodiscard]] inline float Clamp01(float v) { return Clamp(v, 0.0f, 1.0f); }
// Stops at the ends: t = 1.5 between 10 and 20 gives 20, where LerpUnclamped gives 25.
[[nodiscard]] inline float Lerp(float a, float b, float t) { return a + (b - a) * Clamp01(t); }
[[nodiscard]] inline float LerpUnclamped(float a, float b, float t) { return a + (b - a) * t; }
// Works with descending ranges too: from 10 to 0, the value 2.5 gives -7.5 / -10 = 0.75. Equal
// ends would divide by zero and return 0.
[[nodiscard]] inline float InverseLerp(float a, float b, float v) { return a != b ? Clamp01((v - a) / (b - a)) : 0.0f; }
// Lands exactly on the target: steps of 3 from 0 to 10 give 3, 6, 9, 10. A negative maxDelta moves
// away from it.
[[nodiscard]] inline float MoveTowards(float current, float target, float maxDelta) {
  if (std::fabs(target - current) <= maxDelta) return target;
  return current + (target > current ? maxDelta : -maxDelta);
}
[[nodiscard]] inline bool Approximately(float a, float b) {
  // The tolerance grows with the larger operand: 1000 and 1000.0005 match, being within 0.001. The
  // tiny floor lets two zeros pass the strict comparison, but 0 and 1e-7 still differ.
  return std::fabs(b - a) < std::max(1e-6f * std::max(std::fabs(a), std::fabs(b)), Epsilon * 8.0f);
}
// The angle wrapped into [0, 360).
[[nodiscard]] inline float Repeat360(float degrees) {
  // fmod keeps the sign of its input, so -30 stays -30 and needs a full turn added to reach 330.
  float r = std::fmod(degrees, 360.0f);
  if (r < 0) r += 360.0f;
  // A tiny negative remainder plus 360 can round to exactly 360, which would break the half-open
  // range.
  return r >= 360.0f ? 0.0f : r;
}
// The shortest signed turn from one angle to another, in degrees within (-180, 180].
[[nodiscard]] float DeltaAngle(float current, float target);
}  // namespace Mathf

struct Vector2 {
  float x = 0, y = 0;
  constexpr Vector2() = default;
  constexpr Vector2(float x_, float y_) : x(x_), y(y_) {}
  static constexpr Vector2 zero() { return {0, 0}; }
  static constexpr Vector2 one() { return {1, 1}; }

  constexpr Vector2 operator+(Vector2 o) const { return {x + o.x, y + o.y}; }
  constexpr Vector2 operator-(Vector2 o) const { return {x - o.x, y - o.y}; }
  constexpr Vector2 operator-() const { return {-x, -y}; }
  constexpr Vector2 operator*(float s) const { return {x * s, y * s}; }
  constexpr Vector2 operator/(float s) const { return {x / s, y / s}; }
  Vector2& operator+=(Vector2 o) { return *this = *this + o; }
  Vector2& operator-=(Vector2 o) { return *this = *this - o; }
  // Exact comparison of components, without tolerance; a vector holding NaN does not even equal
  // itself.
  constexpr bool operator==(const Vector2&) const = default;

  [[nodiscard]] float magnitude() const { return std::sqrt(x * x + y * y); }
  // Skips the square root, which suits comparing lengths or testing for zero.
  [[nodiscard]] constexpr float sqrMagnitude() const { return x * x + y * y; }
  [[nodiscard]] static float Distance(Vector2 a, Vector2 b) { return (a - b).magnitude(); }
  [[nodiscard]] static Vector2 Lerp(Vector2 a, Vector2 b, float t) {
    t = Mathf::Clamp01(t);
    return a + (b - a) * t;
  }
};
constexpr Vector2 operator*(float s, Vector2 v) { return v * s; }

struct Vector3 {
  float x = 0, y = 0, z = 0;
  constexpr Vector3() = default;
  // Leaving z out places the point on the z = 0 plane.
  constexpr Vector3(float x_, float y_, float z_ = 0) : x(x_), y(y_), z(z_) {}
  // Explicit, as is the conversion back to Vector2, which drops z; changing dimension must be
  // spelled out by the caller.
  constexpr explicit Vector3(Vector2 v) : x(v.x), y(v.y), z(0) {}
  static constexpr Vector3 zero() { return {0, 0, 0}; }
  static constexpr Vector3 one() { return {1, 1, 1}; }
  static constexpr Vector3 up() { return {0, 1, 0}; }
  static constexpr Vector3 down() { return {0, -1, 0}; }
  static constexpr Vector3 right() { return {1, 0, 0}; }
  static constexpr Vector3 left() { return {-1, 0, 0}; }
  static constexpr Vector3 forward() { return {0, 0, 1}; }
  static constexpr Vector3 back() { return {0, 0, -1}; }

  constexpr Vector3 operator+(Vector3 o) const { return {x + o.x, y + o.y, z + o.z}; }
  constexpr Vector3 operator-(Vector3 o) const { return {x - o.x, y - o.y, z - o.z}; }
  constexpr Vector3 operator-() const { return {-x, -y, -z}; }
  constexpr Vector3 operator*(float s) const { return {x * s, y * s, z * s}; }
  constexpr Vector3 operator/(float s) const { return {x / s, y / s, z / s}; }
  Vector3& operator+=(Vector3 o) { return *this = *this + o; }
  Vector3& operator-=(Vector3 o) { return *this = *this - o; }
  Vector3& operator*=(float s) { return *this = *this * s; }
  constexpr bool operator==(const Vector3&) const = default;
  [[nodiscard]] constexpr explicit operator Vector2() const { return {x, y}; }

  [[nodiscard]] float magnitude() const { return std::sqrt(x * x + y * y + z * z); }
  [[nodiscard]] constexpr float sqrMagnitude() const { return x * x + y * y + z * z; }
  // Vectors of length 1e-5 or less become exactly zero instead of being blown up by the division.
  // AngleAxis and LookRotation test for that zero to detect a missing direction, so callers should
  // not assume unit length.
  [[nodiscard]] Vector3 normalized() const {
    const float m = magnitude();
    return m > 1e-5f ? *this / m : zero();
  }
  [[nodiscard]] static constexpr float Dot(Vector3 a, Vector3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
  // Order matters, as swapping the arguments negates the result. In these axes Cross(up, forward)
  // is right, which LookRotation relies on.
  [[nodiscard]] static constexpr Vector3 Cross(Vector3 a, Vector3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
  }
  // Multiplies component by component; this is neither a dot nor a cross product.
  [[nodiscard]] static constexpr Vector3 Scale(Vector3 a, Vector3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
  [[nodiscard]] static float Distance(Vector3 a, Vector3 b) { return (a - b).magnitude(); }
  [[nodiscard]] static Vector3 Lerp(Vector3 a, Vector3 b, float t) { return LerpUnclamped(a, b, Mathf::Clamp01(t)); }
  [[nodiscard]] static constexpr Vector3 LerpUnclamped(Vector3 a, Vector3 b, float t) { return a + (b - a) * t; }
  [[nodiscard]] static Vector3 MoveTowards(Vector3 current, Vector3 target, float maxDistance);
  // Unsigned angle in degrees.
  [[nodiscard]] static float Angle(Vector3 from, Vector3 to);
  [[nodiscard]] static Vector3 ProjectOnPlane(Vector3 v, Vector3 planeNormal);
  // False if any component is NaN or infinite.
  [[nodiscard]] bool IsFinite() const { return std::isfinite(x) && std::isfinite(y) && std::isfinite(z); }
};
constexpr Vector3 operator*(float s, Vector3 v) { return v * s; }

struct Vector4 {
  float x = 0, y = 0, z = 0, w = 0;
  constexpr bool operator==(const Vector4&) const = default;
};

// Defaults to opaque black, and a colour given three numbers is opaque. Components are stored as
// given, without clamping to 0..1.
struct Color {
  float r = 0, g = 0, b = 0, a = 1;
  constexpr Color() = default;
  constexpr Color(float r_, float g_, float b_, float a_ = 1) : r(r_), g(g_), b(b_), a(a_) {}
  static constexpr Color white() { return {1, 1, 1, 1}; }
  static constexpr Color black() { return {0, 0, 0, 1}; }
  static constexpr Color clear() { return {0, 0, 0, 0}; }
  static constexpr Color red() { return {1, 0, 0, 1}; }
  static constexpr Color green() { return {0, 1, 0, 1}; }
  static constexpr Color blue() { return {0, 0, 1, 1}; }
  constexpr bool operator==(const Color&) const = default;
  [[nodiscard]] static Color Lerp(Color a, Color b, float t) { return LerpUnclamped(a, b, Mathf::Clamp01(t)); }
  // Alpha is blended like the other channels, so fading from white() to clear() also darkens the
  // colour: halfway is (0.5, 0.5, 0.5, 0.5).
  [[nodiscard]] static constexpr Color LerpUnclamped(Color a, Color b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
  }
};

// A rotation stored as the axis times the sine of the half angle in x, y, z, and the cosine of the
// half angle in w. The default value is identity, not all zeros.
struct Quaternion {
  float x = 0, y = 0, z = 0, w = 1;
  constexpr Quaternion() = default;
  constexpr Quaternion(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
  static constexpr Quaternion identity() { return {0, 0, 0, 1}; }

  // Rotation by Euler angles in degrees: about Z, then X, then Y.
  [[nodiscard]] static Quaternion Euler(float x, float y, float z);
  [[nodiscard]] static Quaternion Euler(Vector3 degrees) { return Euler(degrees.x, degrees.y, degrees.z); }
  [[nodiscard]] static Quaternion AngleAxis(float degrees, Vector3 axis);
  // Rotation whose forward is `forward` and whose up is as close to `up` as it can be.
  [[nodiscard]] static Quaternion LookRotation(Vector3 forward, Vector3 up = Vector3::up());
  // Negating the vector part inverts the rotation just for unit quaternions; at other lengths the
  // product with q is not identity.
  [[nodiscard]] static Quaternion Inverse(Quaternion q) { return {-q.x, -q.y, -q.z, q.w}; }
  [[nodiscard]] static Quaternion Slerp(Quaternion a, Quaternion b, float t);
  [[nodiscard]] static Quaternion RotateTowards(Quaternion from, Quaternion to, float maxDegrees);
  // For unit quaternions this is the cosine of half the angle between them, negative when the two
  // lie on opposite signs of nearby rotations.
  [[nodiscard]] static float Dot(Quaternion a, Quaternion b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
  // Angle in degrees between two rotations.
  [[nodiscard]] static float Angle(Quaternion a, Quaternion b);

  // Euler angles in degrees, each in [0, 360).
  [[nodiscard]] Vector3 eulerAngles() const;
  [[nodiscard]] Quaternion normalized() const;

  // Combines two turns with the right operand applied first, so a * b rotates a vector by b and
  // then by a.
  constexpr Quaternion operator*(Quaternion q) const {
    return {w * q.x + x * q.w + y * q.z - z * q.y, w * q.y + y * q.w + z * q.x - x * q.z,
            w * q.z + z * q.w + x * q.y - y * q.x, w * q.w - x * q.x - y * q.y - z * q.z};
  }
  // Rotates without building a matrix: t is twice the cross product of (x, y, z) and v, and the
  // result is v + w * t plus the cross product of (x, y, z) and t. It needs unit length. Turning
  // forward by 90 degrees about up gives t = (1.414, 0, 0) and the result (1, 0, 0), which is
  // right.
  constexpr Vector3 operator*(Vector3 v) const {
    const float tx = 2 * (y * v.z - z * v.y), ty = 2 * (z * v.x - x * v.z), tz = 2 * (x * v.y - y * v.x);
    return {v.x + w * tx + (y * tz - z * ty), v.y + w * ty + (z * tx - x * tz), v.z + w * tz + (x * ty - y * tx)};
  }
  // Compares components, so q and its negation are unequal although they rotate alike; use Angle
  // to compare rotations.
  constexpr bool operator==(const Quaternion&) const = default;
};

// Column-major 4x4 matrix: m[column][row].
struct Matrix4x4 {
  // Starts as identity, which inverse() returns for singular input. The translation sits in m[3],
  // the last column.
  float m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};

  [[nodiscard]] static Matrix4x4 TRS(Vector3 t, Quaternion r, Vector3 s);
  [[nodiscard]] Matrix4x4 operator*(const Matrix4x4& o) const;
  [[nodiscard]] Vector3 MultiplyPoint(Vector3 p) const;   // affine
  // Rotation and scale still apply, so a unit direction may come out with another length.
  [[nodiscard]] Vector3 MultiplyVector(Vector3 v) const;  // ignores translation
  [[nodiscard]] Matrix4x4 inverse() const;                // general inverse; identity if singular
  [[nodiscard]] Vector3 GetPosition() const { return {m[3][0], m[3][1], m[3][2]}; }
};

// Text forms for logs and test output: vectors print as (1, 2, 3), and a colour as RGBA(1, 0, 0,
// 1).
std::ostream& operator<<(std::ostream& os, Vector2 v);
std::ostream& operator<<(std::ostream& os, Vector3 v);
std::ostream& operator<<(std::ostream& os, Quaternion q);
std::ostream& operator<<(std::ostream& os, Color c);

}  // namespace engine
