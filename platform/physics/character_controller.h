#pragma once
// CharacterController: a capsule character mover. It moves only when told to (Move), never falls
// or gets pushed by itself, and is a solid collider for everything else while it is enabled.
// Switching it off (SetEnabled(false)) takes its collider out: it stops blocking, leaves the
// triggers it was in (one exit each, at the next fixed step), and Move is refused until it is on
// again. The capsule stands upright along the world's Y axis whatever the object's rotation; the
// transform's scale stretches it (height by Y, radius by the larger of X and Z).
//
// Move(motion), all in world units:
//   - the capsule moves in short steps (at most half its radius) and is pushed out of the solid
//     colliders it meets: out of the ground straight up (no sliding down walkable slopes), out of
//     walls sideways only (so it slides along them and does not climb them), out of ceilings
//     along their normal; what of the motion goes into a surface is dropped;
//   - a surface is ground when its normal is within `slopeLimit` degrees of up; the edge of a box
//     whose top is ground counts as ground too when it is no higher than `stepOffset` above the
//     capsule's bottom, so low steps are walked onto like a ramp and the mover can stand on edges;
//   - when a wall stops it, it tries to step up: lifted by `stepOffset`, moved on, put down on what
//     is there; the step is taken when it lands on something and nothing stops it at that height,
//     so steps up to `stepOffset` high are climbed and taller ones block;
//   - isGrounded: the last Move pushed it out of ground, or it ended within `skinWidth` above
//     ground and did not go upward;
//   - every solid collider it was pushed out of is reported once per Move to the components of
//     the mover's object and of the collider's object (OnControllerColliderHit), after the
//     mover has been placed;
//   - triggers see the mover where it is at each fixed step (enter, stay, exit).
// A motion that is not finite is refused with a warning; a zero motion moves nothing and only
// looks for the ground beneath.

#include <limits>
#include <vector>

#include "platform/core/object.h"
#include "platform/physics/collider.h"

namespace engine {

class CharacterController final : public Collider {
 public:
  // Moves by `motion` (world units) as described above.
  CollisionFlags Move(Vector3 motion);
  [[nodiscard]] bool isGrounded() const { return grounded_; }
  [[nodiscard]] CollisionFlags collisionFlags() const { return flags_; }
  // Displacement of the last Move divided by the frame time it happened in, in units per second
  // (zero when none).
  [[nodiscard]] Vector3 velocity() const { return velocity_; }

  // Centre, radius and height in the object's own units (the transform's scale applies).
  [[nodiscard]] Vector3 center() const { return center_; }
  void SetCenter(Vector3 center);
  [[nodiscard]] float radius() const { return radius_; }
  void SetRadius(float radius);  // refused (warning) when negative or not finite
  [[nodiscard]] float height() const { return height_; }
  void SetHeight(float height);  // refused (warning) when negative or not finite
  // Degrees from up; clamped to 0..90.
  [[nodiscard]] float slopeLimit() const { return slopeLimit_; }
  void SetSlopeLimit(float degrees);
  // Height of the steps it climbs, in world units.
  [[nodiscard]] float stepOffset() const { return stepOffset_; }
  void SetStepOffset(float height);  // refused (warning) when negative or not finite
  // How far above ground still counts as grounded, in world units.
  [[nodiscard]] float skinWidth() const { return skinWidth_; }
  void SetSkinWidth(float width);  // refused (warning) when negative or not finite

  // A mover is never a trigger: refused with a warning.
  void SetIsTrigger(bool trigger) override;
  [[nodiscard]] geometry::Shape ComputeShape(const WorldPose& pose) const override;

 private:
  struct Hit {
    int proxy;
    ObjectId collider;  // hooks may destroy it before its turn
    ControllerColliderHit hit;
  };
  struct Resolved {
    CollisionFlags flags = CollisionFlags::None;
    bool blocked = false;    // a wall stood against the horizontal motion
    bool supported = false;  // pushed up out of something beneath
  };
  // Pushes the capsule (start moved by offset) out of the solid colliders near it. An edge counts
  // as ground up to `edgeLimit` (a height; NaN: the capsule's bottom plus the step offset).
  Resolved Resolve(const geometry::Shape& start, Vector3& offset, Vector3 motion, std::vector<Hit>* hits,
                   std::vector<Vector3>* walls, float edgeLimit = std::numeric_limits<float>::quiet_NaN());
  int DeepestContact(const geometry::Shape& at, geometry::Contact& deepest) const;
  void RecordHit(std::vector<Hit>& hits, int slot, const geometry::Contact& contact, float moveLength);
  // Resolve over a motion gone in steps of at most maxStep.
  Resolved Sweep(const geometry::Shape& start, Vector3& offset, Vector3 motion, float maxStep, bool stopOnSupport,
                 std::vector<Hit>* hits, float edgeLimit);
  bool OnGround(const geometry::Shape& at) const;
  // The motion gone in short steps from `start`; offset ends where the capsule got to.
  CollisionFlags Slide(const geometry::Shape& start, Vector3 motion, Vector3& offset);
  // After a wall stopped the step `delta` taken from `before`: up by the step offset, across and
  // down. When that lands, target and r become the step's and its hits join hits_.
  void StepUp(const geometry::Shape& start, Vector3 before, Vector3 delta, float maxStep, std::vector<Hit>& stepHits,
              Vector3& target, Resolved& r);
  // Hands hits_ to the hooks of both objects of each hit (direction: of the motion, unit length).
  void DeliverHits(Vector3 direction);

  Vector3 center_{};
  float radius_ = 0.5f;
  float height_ = 2.0f;
  float slopeLimit_ = 45.0f;
  float stepOffset_ = 0.3f;
  float skinWidth_ = 0.08f;

  bool grounded_ = false;
  CollisionFlags flags_ = CollisionFlags::None;
  Vector3 velocity_{};
  bool warnedOff_ = false;
  std::vector<int> candidates_;  // solid colliders near this Move
  std::vector<Hit> hits_;
  std::vector<Vector3> walls_;
};

}  // namespace engine
