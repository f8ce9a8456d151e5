/*
 * Gives a sphere to the collision code as a world-space capsule of no length, and checks new
 * values before they replace the old.
 */
#include "platform/physics/sphere_collider.h"

#include <cmath>

namespace engine {

void SphereCollider::SetCenter(Vector3 center) {
  if (!AcceptCenter(center)) return;
  center_ = center;
  ShapeChanged();
}

void SphereCollider::SetRadius(float radius) {
  if (!AcceptLength(radius, "radius")) return;
  radius_ = radius;
  ShapeChanged();
}

geometry::Shape SphereCollider::ComputeShape(const WorldPose& pose) const {
  // fabs keeps a mirrored object's radius positive: scale (1, -3, 2) gives 3.
  const float scale = std::max({std::fabs(pose.scale.x), std::fabs(pose.scale.y), std::fabs(pose.scale.z)});
  const Vector3 c = pose.localToWorld.MultiplyPoint(center_);
  return geometry::Shape::Capsule(c, c, radius_ * scale);
}

}  // namespace engine
