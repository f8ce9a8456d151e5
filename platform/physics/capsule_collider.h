#pragma once
// CapsuleCollider: a capsule about `center` along one of the object's axes; `height` is the full
// length, ends included. A height below twice the radius makes it a sphere. The scale along the
// axis stretches the height; the largest of the other two scales the radius.

#include "platform/physics/collider.h"

namespace engine {

enum class CapsuleDirection { X = 0, Y = 1, Z = 2 };

class CapsuleCollider final : public Collider {
 public:
  // Centre, radius and height in the object's own units (the transform's scale applies).
  [[nodiscard]] Vector3 center() const { return center_; }
  void SetCenter(Vector3 center);
  [[nodiscard]] float radius() const { return radius_; }
  void SetRadius(float radius);  // refused (warning) when negative or not finite
  [[nodiscard]] float height() const { return height_; }
  void SetHeight(float height);  // refused (warning) when negative or not finite
  [[nodiscard]] CapsuleDirection direction() const { return direction_; }
  void SetDirection(CapsuleDirection direction);

  [[nodiscard]] geometry::Shape ComputeShape(const WorldPose& pose) const override;

 private:
  Vector3 center_{};
  float radius_ = 0.5f;
  float height_ = 2.0f;
  CapsuleDirection direction_ = CapsuleDirection::Y;
};

}  // namespace engine
