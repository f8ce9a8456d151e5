#pragma once
// MeshRenderer: a primitive shape drawn with a material. Everything on the track that a person
// sees is one of these (or a skinned body); the desktop window draws them, the headless game
// keeps them only as data the game reads (a tube fades its material, the ending shot hides walls).
//   auto& r = wall.AddComponent<engine::MeshRenderer>();
//   r.SetShape(engine::PrimitiveShape::Box);
//   r.SetSize({4, 3, 0.5f});                 // local units
//   r.SetSharedMaterial(brick);              // shared with every other wall
//   r.material().SetColor(faded);            // this wall only: a copy made on first use
//
// The shape fills the local box `center` ± `size` / 2:
//   Box       the box itself.
//   Sphere    the ellipsoid inscribed in it (a sphere when the size is even).
//   Capsule   upright along local Y: radius = min(size.x, size.z) / 2, total height = size.y
//             (a height below the diameter draws a sphere of that radius).
//   Cylinder  upright along local Y: radius = min(size.x, size.z) / 2, height = size.y.
//   Plane     the face at local y = center.y spanning size.x by size.z, facing +Y; size.y is
//             ignored (a plane has no thickness).
// A disabled renderer (Component::SetEnabled(false)) is not drawn but keeps its data.

#include <memory>

#include "platform/core/component.h"
#include "platform/core/material.h"
#include "platform/core/math.h"
#include "platform/render/bounds.h"

namespace engine {

enum class PrimitiveShape { Box, Sphere, Capsule, Cylinder, Plane };

class MeshRenderer final : public Component {
 public:
  [[nodiscard]] PrimitiveShape shape() const { return shape_; }
  void SetShape(PrimitiveShape shape) { shape_ = shape; }

  // Centre of the shape in local units (relative to the object's origin).
  [[nodiscard]] Vector3 center() const { return center_; }
  // A non-finite centre is refused with a warning.
  void SetCenter(Vector3 center);
  // Full size along each local axis, in local units; (1, 1, 1) unless set.
  [[nodiscard]] Vector3 size() const { return size_; }
  // Negative or non-finite sizes are refused with a warning (the old size stays).
  void SetSize(Vector3 size);
  // For the round shapes: the radius and height in local units, as described above.
  [[nodiscard]] float radius() const;
  [[nodiscard]] float height() const;

  // The material as authored, possibly shared with other renderers (null: drawn in white).
  [[nodiscard]] const std::shared_ptr<Material>& sharedMaterial() const { return material_; }
  void SetSharedMaterial(std::shared_ptr<Material> material);
  // This renderer's own material: on first use a copy of the shared one (or a new white one when
  // there is none), named "<name> (Instance)"; changing it leaves every other renderer alone.
  [[nodiscard]] Material& material();
  // Whether material() has made this renderer's own copy.
  [[nodiscard]] bool hasMaterialInstance() const { return ownMaterial_; }

  // The world-space box around the shape: the local box `center` ± `size` / 2 carried through
  // the object's transform (position, rotation, scale of it and its parents), in world units.
  [[nodiscard]] Bounds bounds() const;
  // The same box before the transform, in local units.
  [[nodiscard]] Bounds localBounds() const;

 private:
  PrimitiveShape shape_ = PrimitiveShape::Box;
  Vector3 center_;
  Vector3 size_ = Vector3::one();
  std::shared_ptr<Material> material_;
  bool ownMaterial_ = false;  // material_ is this renderer's copy
};

}  // namespace engine
