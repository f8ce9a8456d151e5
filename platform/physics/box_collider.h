#pragma once
// BoxCollider: a box of `size` about `center`, both in the object's space.

#include "platform/physics/collider.h"

namespace engine {

class BoxCollider final : public Collider {
 public:
  // Centre and size in the object's own units (the transform's scale applies).
  [[nodiscard]] Vector3 center() const { return center_; }
  void SetCenter(Vector3 center);
  [[nodiscard]] Vector3 size() const { return size_; }
  // Refused (warning) with a negative or non-finite component.
  void SetSize(Vector3 size);

  [[nodiscard]] geometry::Shape ComputeShape(const WorldPose& pose) const override;

 private:
  Vector3 center_{};
  Vector3 size_{1, 1, 1};
};

}  // namespace engine
