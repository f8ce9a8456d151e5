#pragma once
// Collider: the shape of an object for physics, in the object's space (centre and sizes) and
// placed in the world through its transform (position, rotation, scale). Solid colliders stop
// movers and bodies; trigger colliders only report who is inside them. A collider counts
// while it is enabled on an active object; switching it off (or deactivating or destroying its
// object) while it is inside a trigger ends that contact with a trigger exit.
//
// Bad sizes (negative, not a number) are refused with a warning and the old value stays; zero is
// allowed (a flat box is a plane, a zero radius a point). A collider whose transform holds a
// value that is not a number is left out (one warning) until its transform is sound again.

#include <string>

#include "platform/core/component.h"
#include "platform/core/math.h"
#include "platform/physics/collision.h"
#include "platform/physics/geometry.h"

namespace engine {

class PhysicsModule;
class Rigidbody;

// Where an object is in the world, as colliders read it.
struct WorldPose {
  Matrix4x4 localToWorld;
  Quaternion rotation;
  Vector3 scale;  // lossy scale
};

class Collider : public Component {
 public:
  [[nodiscard]] bool isTrigger() const { return isTrigger_; }
  virtual void SetIsTrigger(bool trigger);

  // The body this collider moves with: the nearest enabled Rigidbody on its object or above.
  [[nodiscard]] Rigidbody* attachedRigidbody() const;
  // World bounds as the physics last saw them (empty while the collider is left out).
  [[nodiscard]] geometry::Aabb bounds() const;
  // The shape in world space for an object placed at `pose`.
  [[nodiscard]] virtual geometry::Shape ComputeShape(const WorldPose& pose) const = 0;
  [[nodiscard]] static WorldPose PoseOf(const Transform& transform);

 protected:
  Collider() = default;
  void OnEnable() final;
  void OnDisable() final;
  // Setters call this after a change of centre or size.
  void ShapeChanged();
  // Checks of setter input: a warning and false for values that are refused.
  bool AcceptLength(float value, const char* field) const;
  bool AcceptCenter(Vector3 value) const;

 private:
  friend class PhysicsModule;
  friend class CharacterController;
  PhysicsModule* module_ = nullptr;
  int proxy_ = -1;  // slot in the module while registered
  bool isTrigger_ = false;
};

}  // namespace engine
