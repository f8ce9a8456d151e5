/*
 * Implements the heavier vector, quaternion and matrix operations declared in the header.
 * Rotations are built from an axis, Euler angles or a direction, blended through Slerp, and turned
 * into matrices by TRS, which normalises its rotation first. Degenerate input, such as a zero axis
 * or a singular matrix, gets a defined fallback in place of a division by zero. Values passed to
 * acos and asin are kept within range, because rounding can push a cosine slightly past 1 and the
 * result would be NaN.
 */
#include "platform/core/math.h"

namespace engine {

float Mathf::DeltaAngle(float current, float target) {
  // The wrapped difference lies in [0, 360); anything past a half turn is shorter the other way.
  // From 350 to 10: -340 wraps to 20. From 10 to 350: 340 becomes -20.
  float delta = Repeat360(target - current);
  if (delta > 180.0f) delta -= 360.0f;
  return delta;
}

Vector3 Vector3::MoveTowards(Vector3 current, Vector3 target, float maxDistance) {
  const Vector3 delta = target - current;
  const float distance = delta.magnitude();
  // Returning the target itself avoids overshoot and rounding drift on the last step. The zero
  // test matters for a negative maxDistance, which otherwise moves away from the target: it stops
  // a division by zero.
  if (distance <= maxDistance || distance == 0.0f) return target;
  return current + delta / distance * maxDistance;
}

float Vector3::Angle(Vector3 from, Vector3 to) {
  // One square root of the product replaces two separate lengths. Vectors too short to have a
  // direction give an angle of 0.
  const float denominator = std::sqrt(from.sqrMagnitude() * to.sqrMagnitude());
  if (denominator < 1e-15f) return 0.0f;
  const float cosine = Mathf::Clamp(Dot(from, to) / denominator, -1.0f, 1.0f);
  return std::acos(cosine) * Mathf::Rad2Deg;
}

// Removes the part of v along the normal. Dividing by the squared length means the normal need not
// be unit: v (1, 2, 3) with normal (0, 2, 0) has dot 4 and square 4, so (0, 2, 0) is subtracted,
// leaving (1, 0, 3).
Vector3 Vector3::ProjectOnPlane(Vector3 v, Vector3 planeNormal) {
  const float sqr = planeNormal.sqrMagnitude();
  if (sqr < Mathf::Epsilon) return v;
  return v - planeNormal * (Dot(v, planeNormal) / sqr);
}

// A quaternion stores the half angle: 90 degrees about up gives about (0, 0.707, 0, 0.707). The
// axis may have any length, but one too short to normalise yields identity.
Quaternion Quaternion::AngleAxis(float degrees, Vector3 axis) {
  const Vector3 n = axis.normalized();
  if (n.sqrMagnitude() == 0.0f) return identity();
  const float half = degrees * Mathf::Deg2Rad * 0.5f;
  const float s = std::sin(half);
  return {n.x * s, n.y * s, n.z * s, std::cos(half)};
}

Quaternion Quaternion::Euler(float x, float y, float z) {
  // The rightmost factor acts first, which gives the order Z, X, Y; swapping factors changes the
  // rotation and breaks the match with eulerAngles.
  return AngleAxis(y, Vector3::up()) * AngleAxis(x, Vector3::right()) * AngleAxis(z, Vector3::forward());
}

Quaternion Quaternion::normalized() const {
  const float m = std::sqrt(x * x + y * y + z * z + w * w);
  if (m < Mathf::Epsilon) return identity();
  return {x / m, y / m, z / m, w / m};
}

// Reads the angles back from the rotation matrix that Euler's order produces, where r12 is minus
// the sine of X. Since asin covers -90 to 90, the triple may differ from the one passed to Euler
// while describing the same rotation: (100, 0, 0) reads back as about (80, 180, 180).
Vector3 Quaternion::eulerAngles() const {
  const Quaternion q = normalized();
  // Elements of the rotation matrix, row then column.
  const float r00 = 1 - 2 * (q.y * q.y + q.z * q.z);
  const float r02 = 2 * (q.x * q.z + q.y * q.w);
  const float r10 = 2 * (q.x * q.y + q.z * q.w);
  const float r11 = 1 - 2 * (q.x * q.x + q.z * q.z);
  const float r12 = 2 * (q.y * q.z - q.x * q.w);
  const float r20 = 2 * (q.x * q.z - q.y * q.w);
  const float r22 = 1 - 2 * (q.x * q.x + q.y * q.y);
  const float sx = Mathf::Clamp(-r12, -1.0f, 1.0f);
  float ex, ey, ez;
  ex = std::asin(sx);
  // Both arguments of each atan2 carry the factor cos X, which cancels out. Near straight up or
  // down that factor approaches zero and the quotient is mostly noise, hence the other branch.
  if (std::fabs(sx) < 0.99999f) {
    ey = std::atan2(r02, r22);
    ez = std::atan2(r10, r11);
  } else {  // looking straight up or down: Y and Z turn about the same axis, so Z takes none
    // Y absorbs the combined turn: Euler(90, 30, 10) reads back as about (90, 20, 0).
    ey = std::atan2(-r20, r00);
    ez = 0;
  }
  return {Mathf::Repeat360(ex * Mathf::Rad2Deg), Mathf::Repeat360(ey * Mathf::Rad2Deg),
          Mathf::Repeat360(ez * Mathf::Rad2Deg)};
}

// Builds three perpendicular unit axes and converts them, as matrix columns, to a quaternion.
// Forward may have any non-zero length; a zero one gives identity.
Quaternion Quaternion::LookRotation(Vector3 forward, Vector3 up) {
  const Vector3 f = forward.normalized();
  if (f.sqrMagnitude() == 0.0f) return identity();
  Vector3 r = Vector3::Cross(up, f);
  // A cross product of parallel vectors vanishes and has no direction to normalise. The substitute
  // is world up unless forward is itself nearly vertical, in which case world forward is used.
  if (r.sqrMagnitude() < 1e-10f) {
    // Up and forward are parallel: any right-angled up will do.
    r = Vector3::Cross(std::fabs(f.y) < 0.9f ? Vector3::up() : Vector3::forward(), f);
  }
  r = r.normalized();
  // Already unit length, since f and r are unit and perpendicular.
  const Vector3 u = Vector3::Cross(f, r);
  // Columns r, u, f form the rotation matrix.
  const float m00 = r.x, m01 = u.x, m02 = f.x;
  const float m10 = r.y, m11 = u.y, m12 = f.y;
  const float m20 = r.z, m21 = u.z, m22 = f.z;
  const float trace = m00 + m11 + m22;
  Quaternion q;
  // The branches solve for a component known to be large first, so s is never close to zero as a
  // divisor. Identity has trace 3, so s is 4 and w is 1. A half turn about Y has diagonal (-1, 1,
  // -1) and trace -1, so the third branch runs and finds y = 1.
  if (trace > 0) {
    const float s = std::sqrt(trace + 1.0f) * 2;
    q = {(m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s, 0.25f * s};
  } else if (m00 > m11 && m00 > m22) {
    const float s = std::sqrt(1.0f + m00 - m11 - m22) * 2;
    q = {0.25f * s, (m01 + m10) / s, (m02 + m20) / s, (m21 - m12) / s};
  } else if (m11 > m22) {
    const float s = std::sqrt(1.0f + m11 - m00 - m22) * 2;
    q = {(m01 + m10) / s, 0.25f * s, (m12 + m21) / s, (m02 - m20) / s};
  } else {
    const float s = std::sqrt(1.0f + m22 - m00 - m11) * 2;
    q = {(m02 + m20) / s, (m12 + m21) / s, 0.25f * s, (m10 - m01) / s};
  }
  return q.normalized();
}

// Expects unit quaternions, as the dot product is taken for the cosine of half the turn between
// them.
Quaternion Quaternion::Slerp(Quaternion a, Quaternion b, float t) {
  t = Mathf::Clamp01(t);
  float cosine = Dot(a, b);
  // A quaternion and its negation are the same rotation; flipping one makes the blend follow the
  // shorter arc.
  if (cosine < 0) {
    b = {-b.x, -b.y, -b.z, -b.w};
    cosine = -cosine;
  }
  float wa, wb;
  // For turns under about 3.6 degrees the sine divisor nears zero, so plain linear weights are
  // used; the final normalisation restores unit length.
  if (cosine > 0.9995f) {
    wa = 1 - t;
    wb = t;
  } else {
    const float theta = std::acos(cosine);
    const float s = std::sin(theta);
    wa = std::sin((1 - t) * theta) / s;
    wb = std::sin(t * theta) / s;
  }
  return Quaternion{a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb, a.w * wa + b.w * wb}.normalized();
}

float Quaternion::Angle(Quaternion a, Quaternion b) {
  // The absolute value treats q and its negation as equal. Turns under about 0.16 degrees count as
  // 0, which makes RotateTowards snap to its target.
  const float d = std::min(std::fabs(Dot(a.normalized(), b.normalized())), 1.0f);
  return d > 0.999999f ? 0.0f : std::acos(d) * 2.0f * Mathf::Rad2Deg;
}

Quaternion Quaternion::RotateTowards(Quaternion from, Quaternion to, float maxDegrees) {
  const float angle = Angle(from, to);
  if (angle == 0.0f) return to;
  // The step becomes a fraction of the whole turn: 30 degrees of 90 gives t = 1/3. Slerp clamps a
  // negative fraction to 0, so a negative step stays put.
  return Slerp(from, to, std::min(1.0f, maxDegrees / angle));
}

// Scales, then rotates, then translates. The first three columns are the rotated axes times their
// scale, and the last holds the position: with scale 2, no rotation and t (5, 0, 0), the point (1,
// 0, 0) lands on (7, 0, 0).
Matrix4x4 Matrix4x4::TRS(Vector3 t, Quaternion r, Vector3 s) {
  const Quaternion q = r.normalized();
  Matrix4x4 out;
  const float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
  const float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
  const float wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
  out.m[0][0] = (1 - 2 * (yy + zz)) * s.x;
  out.m[0][1] = (2 * (xy + wz)) * s.x;
  out.m[0][2] = (2 * (xz - wy)) * s.x;
  out.m[0][3] = 0;
  out.m[1][0] = (2 * (xy - wz)) * s.y;
  out.m[1][1] = (1 - 2 * (xx + zz)) * s.y;
  out.m[1][2] = (2 * (yz + wx)) * s.y;
  out.m[1][3] = 0;
  out.m[2][0] = (2 * (xz + wy)) * s.z;
  out.m[2][1] = (2 * (yz - wx)) * s.z;
  out.m[2][2] = (1 - 2 * (xx + yy)) * s.z;
  out.m[2][3] = 0;
  out.m[3][0] = t.x;
  out.m[3][1] = t.y;
  out.m[3][2] = t.z;
  out.m[3][3] = 1;
  return out;
}

// The product applies `o` first and this matrix second, so a parent's matrix goes on the left of
// its child's.
Matrix4x4 Matrix4x4::operator*(const Matrix4x4& o) const {
  Matrix4x4 out;
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) {
      float sum = 0;
      for (int k = 0; k < 4; ++k) sum += m[k][r] * o.m[c][k];
      out.m[c][r] = sum;
    }
  return out;
}

// The fourth row is not read and there is no division by w, so a projection matrix needs other
// handling.
Vector3 Matrix4x4::MultiplyPoint(Vector3 p) const {
  return {m[0][0] * p.x + m[1][0] * p.y + m[2][0] * p.z + m[3][0],
          m[0][1] * p.x + m[1][1] * p.y + m[2][1] * p.z + m[3][1],
          m[0][2] * p.x + m[1][2] * p.y + m[2][2] * p.z + m[3][2]};
}

Vector3 Matrix4x4::MultiplyVector(Vector3 v) const {
  return {m[0][0] * v.x + m[1][0] * v.y + m[2][0] * v.z, m[0][1] * v.x + m[1][1] * v.y + m[2][1] * v.z,
          m[0][2] * v.x + m[1][2] * v.y + m[2][2] * v.z};
}

Matrix4x4 Matrix4x4::inverse() const {
  // Cofactor expansion on the flat column-major array.
  const float* a = &m[0][0];
  float inv[16];
  inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] +
           a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
  inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14] -
           a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
  inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] +
           a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
  inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13] -
            a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
  inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] - a[9] * a[3] * a[14] -
           a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
  inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14] +
           a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
  inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13] -
           a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
  inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13] +
            a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
  inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] +
           a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
  inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14] -
           a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
  inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13] +
            a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
  inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13] -
            a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
  inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10] -
           a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
  inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] +
           a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
  inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] -
            a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
  inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] +
            a[8] * a[1] * a[6] - a[8] * a[2] * a[5];
  // Reuses the cofactors just computed: the first stored column times the matching entries of inv.
  const float det = a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
  Matrix4x4 out;
  // `out` is still the identity here. The threshold is absolute, so a uniform scale of 1e-7, with
  // determinant 1e-21, counts as singular too.
  if (std::fabs(det) < 1e-20f) return out;
  float* o = &out.m[0][0];
  for (int i = 0; i < 16; ++i) o[i] = inv[i] / det;
  return out;
}

std::ostream& operator<<(std::ostream& os, Vector2 v) { return os << '(' << v.x << ", " << v.y << ')'; }
std::ostream& operator<<(std::ostream& os, Vector3 v) {
  return os << '(' << v.x << ", " << v.y << ", " << v.z << ')';
}
std::ostream& operator<<(std::ostream& os, Quaternion q) {
  return os << '(' << q.x << ", " << q.y << ", " << q.z << ", " << q.w << ')';
}
std::ostream& operator<<(std::ostream& os, Color c) {
  return os << "RGBA(" << c.r << ", " << c.g << ", " << c.b << ", " << c.a << ')';
}

}  // namespace engine
