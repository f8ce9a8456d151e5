#pragma once
// Rigidbody: makes the colliders on its object (and on children without a body of their own) move
// as one body.
//   - kinematic: moved only by its transform; it pushes dynamic bodies aside, has trigger
//     contacts, and ignores gravity and forces;
//   - dynamic: moved by the fixed step: gravity (when on), forces, drag, then pushed out of the
//     solid colliders it meets, losing the velocity that went into them (no bounce; a little
//     friction on what it rests on). Bodies do not turn: contacts move them, never rotate them.
// A body counts while it is enabled on an active object. Forces, masses and velocities that
// are not finite, and masses that are not positive, are refused with a warning.

#include <vector>

#include "platform/core/component.h"
#include "platform/core/math.h"

namespace engine {

class PhysicsModule;

enum class ForceMode {
  Force,           // mass * distance / time^2, spread over the next fixed step
  Acceleration,    // distance / time^2, spread over the next fixed step, whatever the mass
  Impulse,         // mass * distance / time, at once
  VelocityChange,  // distance / time, at once, whatever the mass
};

class Rigidbody final : public Component {
 public:
  // Mass in the unit forces are given in (a force of 1 speeds a body of mass 1 up by one unit per
  // second, every second); it splits pushes between bodies that meet.
  [[nodiscard]] float mass() const { return mass_; }
  void SetMass(float mass);
  // Share of the velocity lost per second (0: none).
  [[nodiscard]] float drag() const { return drag_; }
  void SetDrag(float drag);
  [[nodiscard]] bool useGravity() const { return useGravity_; }
  void SetUseGravity(bool on) { useGravity_ = on; }
  [[nodiscard]] bool isKinematic() const { return isKinematic_; }
  // Becoming kinematic stops the body: its velocity and pending forces are dropped.
  void SetIsKinematic(bool kinematic);

  // Units per second.
  [[nodiscard]] Vector3 velocity() const { return velocity_; }
  void SetVelocity(Vector3 velocity);
  // World space, world units.
  [[nodiscard]] Vector3 position() const;

  // In the unit the mode names (distance in world units, time in seconds). Ignored by kinematic
  // bodies.
  void AddForce(Vector3 force, ForceMode mode = ForceMode::Force);

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  friend class PhysicsModule;
  float mass_ = 1.0f;
  float drag_ = 0.0f;
  bool useGravity_ = true;
  bool isKinematic_ = false;
  Vector3 velocity_{};
  Vector3 acceleration_{};  // from Force and Acceleration, used up by the next step
  PhysicsModule* module_ = nullptr;
  int slot_ = -1;
  int stepIndex_ = -1;        // among the dynamic bodies of the step being run; -1 otherwise
  bool warned_ = false;
  std::vector<int> proxies_;  // its colliders (not movers), kept by the module
};

}  // namespace engine
