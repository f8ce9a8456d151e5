#include "platform/physics/geometry.h"

#include <cmath>

namespace engine::geometry {
namespace {

constexpr float kGolden = 0.381966011f;  // 2 - phi
constexpr int kSearchSteps = 24;         // shrinks the bracket below 1e-5 of the segment

float Sign(float v) { return v < 0 ? -1.0f : 1.0f; }

Vector3 ToLocal(const Shape& box, Vector3 p) {
  const Vector3 d = p - box.center;
  return {Vector3::Dot(d, box.axis[0]), Vector3::Dot(d, box.axis[1]), Vector3::Dot(d, box.axis[2])};
}

Vector3 ToWorld(const Shape& box, Vector3 local) {
  return box.center + box.axis[0] * local.x + box.axis[1] * local.y + box.axis[2] * local.z;
}

Vector3 ToWorldDirection(const Shape& box, Vector3 local) {
  return box.axis[0] * local.x + box.axis[1] * local.y + box.axis[2] * local.z;
}

// Signed distance from a point (box space) to the box: negative inside.
float BoxDistance(Vector3 p, Vector3 h) {
  const float dx = std::fabs(p.x) - h.x, dy = std::fabs(p.y) - h.y, dz = std::fabs(p.z) - h.z;
  const float ox = std::max(dx, 0.0f), oy = std::max(dy, 0.0f), oz = std::max(dz, 0.0f);
  return std::sqrt(ox * ox + oy * oy + oz * oz) + std::min(std::max(dx, std::max(dy, dz)), 0.0f);
}

// Outward direction of the box's distance at p and the nearest point of its surface (box space).
void BoxSurface(Vector3 p, Vector3 h, Vector3& normal, Vector3& surface) {
  const float d[3] = {std::fabs(p.x) - h.x, std::fabs(p.y) - h.y, std::fabs(p.z) - h.z};
  const float s[3] = {Sign(p.x), Sign(p.y), Sign(p.z)};
  const float hv[3] = {h.x, h.y, h.z};
  const float pv[3] = {p.x, p.y, p.z};
  if (d[0] > 0 || d[1] > 0 || d[2] > 0) {
    Vector3 g{std::max(d[0], 0.0f) * s[0], std::max(d[1], 0.0f) * s[1], std::max(d[2], 0.0f) * s[2]};
    const float len = g.magnitude();
    normal = len > 1e-12f ? g / len : Vector3{0, 1, 0};
    surface = {Mathf::Clamp(p.x, -h.x, h.x), Mathf::Clamp(p.y, -h.y, h.y), Mathf::Clamp(p.z, -h.z, h.z)};
    return;
  }
  int axis = 0;  // the nearest face; the first wins a tie, so the answer is stable
  for (int i = 1; i < 3; ++i)
    if (d[i] > d[axis]) axis = i;
  float n[3] = {0, 0, 0};
  float q[3] = {pv[0], pv[1], pv[2]};
  n[axis] = s[axis];
  q[axis] = s[axis] * hv[axis];
  normal = {n[0], n[1], n[2]};
  surface = {q[0], q[1], q[2]};
}

Vector3 AnyPerpendicular(Vector3 v) {
  const Vector3 n = v.normalized();
  if (n.sqrMagnitude() == 0) return {0, 1, 0};
  const Vector3 c = Vector3::Cross(n, std::fabs(n.y) < 0.9f ? Vector3{0, 1, 0} : Vector3{1, 0, 0});
  return c.normalized();
}

bool CapsuleCapsule(const Shape& c1, const Shape& c2, float margin, Contact& out) {
  Vector3 p1, p2;
  float s = 0;
  const float d2 = ClosestSegmentSegment(c1.a, c1.b, c2.a, c2.b, p1, p2, s);
  const float reach = c1.radius + c2.radius + margin;
  if (d2 > reach * reach) return false;
  const float dist = std::sqrt(d2);
  out.depth = c1.radius + c2.radius - dist;
  if (dist > 1e-6f) {
    out.normal = (p1 - p2) / dist;
  } else {
    // Centres on top of each other: any direction across the first segment will do; up if it
    // is a point, so that stacked spheres separate vertically.
    out.normal = c1.a == c1.b ? Vector3{0, 1, 0} : AnyPerpendicular(c1.b - c1.a);
  }
  out.point = p2 + out.normal * c2.radius;
  out.along = s;
  out.surfaceUp = out.normal.y;
  out.onEdge = false;
  return true;
}

// The point of the segment deepest in (or nearest to) the box. The box's signed distance is
// convex, so along a segment it has one valley and a golden-section search finds it; the ends
// are tried as well, where most resting contacts sit.
float DeepestOnSegment(Vector3 q0, Vector3 q1, Vector3 h, float& bestT) {
  bestT = 0;
  float best = BoxDistance(q0, h);
  if (q0 == q1) return best;
  const float atEnd = BoxDistance(q1, h);
  if (atEnd < best) {
    best = atEnd;
    bestT = 1;
  }
  // Along one of the box's axes only the distance along that axis changes, and the distance to
  // the box grows with it: the deepest point is where that coordinate is nearest zero.
  const Vector3 d = q1 - q0;
  const float dv[3] = {std::fabs(d.x), std::fabs(d.y), std::fabs(d.z)};
  const float across = 1e-6f * (dv[0] + dv[1] + dv[2]);
  const int spread = (dv[0] > across) + (dv[1] > across) + (dv[2] > across);
  if (spread == 1) {
    const int k = dv[0] > across ? 0 : (dv[1] > across ? 1 : 2);
    const float q0k = k == 0 ? q0.x : (k == 1 ? q0.y : q0.z);
    const float dk = k == 0 ? d.x : (k == 1 ? d.y : d.z);
    const float t = Mathf::Clamp01(-q0k / dk);
    const float inner = BoxDistance(Vector3::LerpUnclamped(q0, q1, t), h);
    if (inner < best) {
      best = inner;
      bestT = t;
    }
    return best;
  }
  auto f = [&](float t) { return BoxDistance(Vector3::LerpUnclamped(q0, q1, t), h); };
  float lo = 0, hi = 1;
  float x1 = lo + kGolden * (hi - lo), x2 = hi - kGolden * (hi - lo);
  float f1 = f(x1), f2 = f(x2);
  for (int i = 0; i < kSearchSteps; ++i) {
    if (f1 <= f2) {
      hi = x2;
      x2 = x1;
      f2 = f1;
      x1 = lo + kGolden * (hi - lo);
      f1 = f(x1);
    } else {
      lo = x1;
      x1 = x2;
      f1 = f2;
      x2 = hi - kGolden * (hi - lo);
      f2 = f(x2);
    }
  }
  if (f1 < best) {
    best = f1;
    bestT = x1;
  }
  if (f2 < best) {
    best = f2;
    bestT = x2;
  }
  return best;
}

// Capsule first, box second: the normal points from the box toward the capsule.
bool CapsuleBox(const Shape& c, const Shape& box, float margin, Contact& out, Vector3& segmentPoint) {
  const Vector3 q0 = ToLocal(box, c.a), q1 = ToLocal(box, c.b);
  float t = 0;
  const float distance = DeepestOnSegment(q0, q1, box.half, t);
  if (distance - c.radius > margin) return false;
  const Vector3 p = Vector3::LerpUnclamped(q0, q1, t);
  Vector3 n, surface;
  BoxSurface(p, box.half, n, surface);
  out.depth = c.radius - distance;
  out.normal = ToWorldDirection(box, n);
  out.point = ToWorld(box, surface);
  out.along = t;
  segmentPoint = ToWorld(box, p);
  const float sv[3] = {surface.x, surface.y, surface.z};
  const float hv[3] = {box.half.x, box.half.y, box.half.z};
  int faces = 0;
  out.surfaceUp = -1;
  for (int i = 0; i < 3; ++i)
    if (std::fabs(sv[i]) >= hv[i] - 1e-5f * (1.0f + hv[i])) {
      ++faces;
      out.surfaceUp = std::max(out.surfaceUp, box.axis[i].y * Sign(sv[i]));
    }
  if (faces == 0) out.surfaceUp = out.normal.y;
  out.onEdge = faces > 1;
  return true;
}

// Separating axes of two boxes, worked out on the rotation between them; the axis of least
// overlap gives the normal. Face axes are preferred over edge axes of nearly the same overlap,
// so that resting boxes get clean normals.
bool BoxBox(const Shape& A, const Shape& B, float margin, Contact& out) {
  const float a[3] = {A.half.x, A.half.y, A.half.z};
  const float b[3] = {B.half.x, B.half.y, B.half.z};
  float R[3][3], AbsR[3][3];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      R[i][j] = Vector3::Dot(A.axis[i], B.axis[j]);
      AbsR[i][j] = std::fabs(R[i][j]) + 1e-6f;  // keeps near-parallel edge axes from vanishing
    }
  const Vector3 d = A.center - B.center;
  const float t[3] = {Vector3::Dot(d, A.axis[0]), Vector3::Dot(d, A.axis[1]), Vector3::Dot(d, A.axis[2])};

  float best = std::numeric_limits<float>::max();
  int kind = -1, bi = 0, bj = 0;  // 0: a face of A, 1: a face of B, 2: an edge pair
  for (int i = 0; i < 3; ++i) {
    const float rb = b[0] * AbsR[i][0] + b[1] * AbsR[i][1] + b[2] * AbsR[i][2];
    const float overlap = a[i] + rb - std::fabs(t[i]);
    if (overlap < -margin) return false;
    if (overlap < best) {
      best = overlap;
      kind = 0;
      bi = i;
    }
  }
  for (int j = 0; j < 3; ++j) {
    const float ra = a[0] * AbsR[0][j] + a[1] * AbsR[1][j] + a[2] * AbsR[2][j];
    const float dist = t[0] * R[0][j] + t[1] * R[1][j] + t[2] * R[2][j];
    const float overlap = ra + b[j] - std::fabs(dist);
    if (overlap < -margin) return false;
    if (overlap < best) {
      best = overlap;
      kind = 1;
      bj = j;
    }
  }
  for (int i = 0; i < 3; ++i) {
    const int i1 = (i + 1) % 3, i2 = (i + 2) % 3;
    for (int j = 0; j < 3; ++j) {
      const float length = std::sqrt(std::max(0.0f, 1.0f - R[i][j] * R[i][j]));
      if (length < 1e-3f) continue;  // parallel edges: the face axes already cover it
      const int j1 = (j + 1) % 3, j2 = (j + 2) % 3;
      const float ra = a[i1] * AbsR[i2][j] + a[i2] * AbsR[i1][j];
      const float rb = b[j1] * AbsR[i][j2] + b[j2] * AbsR[i][j1];
      const float dist = t[i2] * R[i1][j] - t[i1] * R[i2][j];
      const float overlap = (ra + rb - std::fabs(dist)) / length;
      if (overlap < -margin) return false;
      if (overlap < best - 1e-3f) {
        best = overlap;
        kind = 2;
        bi = i;
        bj = j;
      }
    }
  }

  Vector3 n = kind == 0 ? A.axis[bi] : (kind == 1 ? B.axis[bj] : Vector3::Cross(A.axis[bi], B.axis[bj]).normalized());
  if (Vector3::Dot(d, n) < 0) n = -n;  // from B toward A
  out.depth = best;
  out.normal = n;
  // Near the contact: the point of A that reaches deepest toward B (the middle of a face or an
  // edge when several corners tie), brought onto B.
  Vector3 deepest = A.center;
  for (int i = 0; i < 3; ++i) {
    const float along = Vector3::Dot(A.axis[i], n);
    if (std::fabs(along) > 1e-3f) deepest -= A.axis[i] * (a[i] * Sign(along));
  }
  const Vector3 local = ToLocal(B, deepest);
  out.point = ToWorld(B, {Mathf::Clamp(local.x, -B.half.x, B.half.x), Mathf::Clamp(local.y, -B.half.y, B.half.y),
                          Mathf::Clamp(local.z, -B.half.z, B.half.z)});
  out.along = 0;
  out.surfaceUp = out.normal.y;
  out.onEdge = false;
  return true;
}

bool RaySphere(Vector3 o, Vector3 d, Vector3 c, float r, float& t) {
  const Vector3 oc = o - c;
  const float b = Vector3::Dot(oc, d);
  const float cc = Vector3::Dot(oc, oc) - r * r;
  const float disc = b * b - cc;
  if (disc < 0) return false;
  t = -b - std::sqrt(disc);
  return t >= 0;
}

bool RayCapsule(const Shape& s, Vector3 o, Vector3 d, float& t) {
  bool hit = false;
  t = std::numeric_limits<float>::max();
  float candidate = 0;
  if (RaySphere(o, d, s.a, s.radius, candidate) && candidate < t) {
    t = candidate;
    hit = true;
  }
  if (s.a == s.b) return hit;
  if (RaySphere(o, d, s.b, s.radius, candidate) && candidate < t) {
    t = candidate;
    hit = true;
  }
  // The side: an infinite cylinder about the segment, kept between the two end planes.
  const Vector3 ba = s.b - s.a, oa = o - s.a;
  const float baba = Vector3::Dot(ba, ba), bard = Vector3::Dot(ba, d), baoa = Vector3::Dot(ba, oa);
  const float rdoa = Vector3::Dot(d, oa), oaoa = Vector3::Dot(oa, oa);
  const float A = baba - bard * bard;
  const float B = baba * rdoa - baoa * bard;
  const float C = baba * oaoa - baoa * baoa - s.radius * s.radius * baba;
  const float h = B * B - A * C;
  if (A > 1e-12f && h >= 0) {
    const float side = (-B - std::sqrt(h)) / A;
    const float y = baoa + side * bard;
    if (side >= 0 && y > 0 && y < baba && side < t) {
      t = side;
      hit = true;
    }
  }
  return hit;
}

bool RayBox(const Shape& box, Vector3 o, Vector3 d, float& t, Vector3& normal) {
  const Vector3 lo = ToLocal(box, o);
  const Vector3 ld{Vector3::Dot(d, box.axis[0]), Vector3::Dot(d, box.axis[1]), Vector3::Dot(d, box.axis[2])};
  const float ov[3] = {lo.x, lo.y, lo.z}, dv[3] = {ld.x, ld.y, ld.z}, hv[3] = {box.half.x, box.half.y, box.half.z};
  float tmin = -std::numeric_limits<float>::max(), tmax = std::numeric_limits<float>::max();
  int enteredAxis = -1;
  float enteredSign = 1;
  for (int i = 0; i < 3; ++i) {
    if (std::fabs(dv[i]) < 1e-12f) {
      if (ov[i] < -hv[i] || ov[i] > hv[i]) return false;
      continue;
    }
    float t1 = (-hv[i] - ov[i]) / dv[i], t2 = (hv[i] - ov[i]) / dv[i];
    float sign = -1;  // entering through the face at -h
    if (t1 > t2) {
      std::swap(t1, t2);
      sign = 1;
    }
    if (t1 > tmin) {
      tmin = t1;
      enteredAxis = i;
      enteredSign = sign;
    }
    tmax = std::min(tmax, t2);
  }
  if (enteredAxis < 0 || tmin > tmax || tmin < 0) return false;  // a miss, or from inside
  t = tmin;
  normal = box.axis[enteredAxis] * enteredSign;
  return true;
}

}  // namespace

Vector3 InverseDirection(Vector3 d) {
  // A huge finite number instead of infinity keeps 0 * (1/d) out of the slab test.
  auto inv = [](float v) { return std::fabs(v) > 1e-30f ? 1.0f / v : (v < 0 ? -1e30f : 1e30f); };
  return {inv(d.x), inv(d.y), inv(d.z)};
}

Shape Shape::Capsule(Vector3 a, Vector3 b, float radius) {
  Shape s;
  s.kind = ShapeKind::Capsule;
  s.a = a;
  s.b = b;
  s.radius = radius;
  return s;
}

Shape Shape::Box(Vector3 center, Quaternion rotation, Vector3 half) {
  Shape s;
  s.kind = ShapeKind::Box;
  s.center = center;
  s.axis[0] = (rotation * Vector3{1, 0, 0}).normalized();
  s.axis[1] = (rotation * Vector3{0, 1, 0}).normalized();
  s.axis[2] = (rotation * Vector3{0, 0, 1}).normalized();
  s.half = half;
  return s;
}

Aabb Shape::Bounds() const {
  if (kind == ShapeKind::Capsule) {
    const Vector3 r{radius, radius, radius};
    return {Vector3{std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)} - r,
            Vector3{std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)} + r};
  }
  const Vector3 e{std::fabs(axis[0].x) * half.x + std::fabs(axis[1].x) * half.y + std::fabs(axis[2].x) * half.z,
                  std::fabs(axis[0].y) * half.x + std::fabs(axis[1].y) * half.y + std::fabs(axis[2].y) * half.z,
                  std::fabs(axis[0].z) * half.x + std::fabs(axis[1].z) * half.y + std::fabs(axis[2].z) * half.z};
  return {center - e, center + e};
}

bool Shape::IsFinite() const {
  if (kind == ShapeKind::Capsule) return a.IsFinite() && b.IsFinite() && std::isfinite(radius);
  return center.IsFinite() && half.IsFinite() && axis[0].IsFinite() && axis[1].IsFinite() && axis[2].IsFinite();
}

void Shape::Translate(Vector3 d) {
  a += d;
  b += d;
  center += d;
}

bool Shape::Contains(Vector3 p) const {
  if (kind == ShapeKind::Box) return BoxDistance(ToLocal(*this, p), half) < 0;
  Vector3 c1, c2;
  float s = 0;
  return ClosestSegmentSegment(p, p, a, b, c1, c2, s) < radius * radius;
}

float ClosestSegmentSegment(Vector3 p1, Vector3 q1, Vector3 p2, Vector3 q2, Vector3& c1, Vector3& c2, float& s) {
  constexpr float kTiny = 1e-12f;
  const Vector3 d1 = q1 - p1, d2 = q2 - p2, r = p1 - p2;
  const float a = Vector3::Dot(d1, d1), e = Vector3::Dot(d2, d2), f = Vector3::Dot(d2, r);
  float t = 0;
  s = 0;
  if (a <= kTiny && e <= kTiny) {
    // both points
  } else if (a <= kTiny) {
    t = Mathf::Clamp01(f / e);
  } else {
    const float c = Vector3::Dot(d1, r);
    if (e <= kTiny) {
      s = Mathf::Clamp01(-c / a);
    } else {
      const float b = Vector3::Dot(d1, d2);
      const float denom = a * e - b * b;
      s = denom > kTiny ? Mathf::Clamp01((b * f - c * e) / denom) : 0.0f;
      t = (b * s + f) / e;
      if (t < 0) {
        t = 0;
        s = Mathf::Clamp01(-c / a);
      } else if (t > 1) {
        t = 1;
        s = Mathf::Clamp01((b - c) / a);
      }
    }
  }
  c1 = p1 + d1 * s;
  c2 = p2 + d2 * t;
  return (c1 - c2).sqrMagnitude();
}

bool Collide(const Shape& first, const Shape& second, float margin, Contact& out) {
  if (first.kind == ShapeKind::Capsule && second.kind == ShapeKind::Capsule)
    return CapsuleCapsule(first, second, margin, out);
  if (first.kind == ShapeKind::Box && second.kind == ShapeKind::Box) return BoxBox(first, second, margin, out);
  Vector3 segmentPoint;
  if (first.kind == ShapeKind::Capsule) return CapsuleBox(first, second, margin, out, segmentPoint);
  if (!CapsuleBox(second, first, margin, out, segmentPoint)) return false;
  out.normal = -out.normal;
  out.point = segmentPoint + out.normal * second.radius;  // onto the capsule, toward the box
  out.along = 0;
  out.surfaceUp = out.normal.y;
  out.onEdge = false;
  return true;
}

bool Raycast(const Shape& shape, Vector3 origin, Vector3 direction, float maxDistance, float& distance,
             Vector3& normal) {
  float t = 0;
  if (shape.kind == ShapeKind::Box) {
    if (!RayBox(shape, origin, direction, t, normal)) return false;  // refuses rays from inside itself
  } else {
    // From inside one end of a capsule a ray may still enter its side or other end: ask first.
    if (shape.Contains(origin) || !RayCapsule(shape, origin, direction, t)) return false;
    const Vector3 p = origin + direction * t;
    Vector3 onSurface, onSegment;
    float s = 0;
    ClosestSegmentSegment(p, p, shape.a, shape.b, onSurface, onSegment, s);
    const Vector3 n = p - onSegment;
    normal = n.sqrMagnitude() > 1e-12f ? n.normalized() : -direction;
  }
  if (t > maxDistance) return false;
  distance = t;
  return true;
}

}  // namespace engine::geometry
