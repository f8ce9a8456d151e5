/*
 * Checks each measure of the capsule as it is set, and builds its world shape as two end points
 * and a radius.
 */
#include "platform/physics/capsule_collider.h"

#include <cmath>

namespace engine {

void CapsuleCollider::SetCenter(Vector3 center) {
  if (!AcceptCenter(center)) return;
  center_ = center;
  ShapeChanged();
}

void CapsuleCollider::SetRadius(float radius) {
  if (!AcceptLength(radius, "radius")) return;
  radius_ = radius;
  ShapeChanged();
}

void CapsuleCollider::SetHeight(float height) {
  if (!AcceptLength(height, "height")) return;
  height_ = height;
  ShapeChanged();
}

void CapsuleCollider::SetDirection(CapsuleDirection direction) {
  direction_ = direction;
  ShapeChanged();
}

geometry::Shape CapsuleCollider::ComputeShape(const WorldPose& pose) const {
  const float s[3] = {std::fabs(pose.scale.x), std::fabs(pose.scale.y), std::fabs(pose.scale.z)};
  const int along = static_cast<int>(direction_) % 3;
  // The remainders wrap to the other two axes: along Y (1) they pick Z (2) and X (0).
  const float radial = std::max(s[(along + 1) % 3], s[(along + 2) % 3]);
  const Vector3 localAxis = along == 0 ? Vector3{1, 0, 0} : (along == 1 ? Vector3{0, 1, 0} : Vector3{0, 0, 1});
  const Vector3 axis = (pose.rotation * localAxis).normalized();
  const float r = radius_ * radial;
  // From the centre to either end point: height 2 and radius 0.5 at scale 1 give 0.5. Without the
  // zero floor a short capsule would swap its ends.
  const float half = std::max(0.0f, height_ * s[along] * 0.5f - r);
  const Vector3 c = pose.localToWorld.MultiplyPoint(center_);
  return geometry::Shape::Capsule(c - axis * half, c + axis * half, r);
}

}  // namespace engine
