#pragma once
// SphereCollider: a sphere of `radius` about `center` (object space). Under a non-uniform scale
// the radius follows the largest scale component, so the sphere stays round.

#include "platform/physics/collider.h"

namespace engine {

class SphereCollider final : public Collider {
 public:
  // Centre and radius in the object's own units (the transform's scale applies).
  [[nodiscard]] Vector3 center() const { return center_; }
  void SetCenter(Vector3 center);
  [[nodiscard]] float radius() const { return radius_; }
  // Refused (warning) when negative or not finite.
  void SetRadius(float radius);

  [[nodiscard]] geometry::Shape ComputeShape(const WorldPose& pose) const override;

 private:
  Vector3 center_{};
  float radius_ = 0.5f;
};

}  // namespace engine
