/*
 * Guards the box's centre and size as they are set, and turns them with a world pose into the
 * oriented box used for collision.
 */
#include "platform/physics/box_collider.h"

#include <cmath>

#include "platform/core/log.h"

namespace engine {

void BoxCollider::SetCenter(Vector3 center) {
  if (!AcceptCenter(center)) return;
  center_ = center;
  ShapeChanged();
}

void BoxCollider::SetSize(Vector3 size) {
  if (!size.IsFinite() || size.x < 0 || size.y < 0 || size.z < 0) {
    Log::Warning("BoxCollider on '" + name() +
                 "': a size with a negative component or one that is not a number is refused; it stays as it was");
    return;
  }
  size_ = size;
  ShapeChanged();
}

geometry::Shape BoxCollider::ComputeShape(const WorldPose& pose) const {
  // A mirrored scale is negative, so the absolute value is taken: size 2 at scale -3 gives a half
  // extent of 3.
  const Vector3 half{std::fabs(size_.x * pose.scale.x) * 0.5f, std::fabs(size_.y * pose.scale.y) * 0.5f,
                     std::fabs(size_.z * pose.scale.z) * 0.5f};
  return geometry::Shape::Box(pose.localToWorld.MultiplyPoint(center_), pose.rotation, half);
}

}  // namespace engine
