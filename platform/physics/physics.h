#pragma once
// Physics: the queries and settings of the current world's physics (World::Current()), and what
// the physics of this engine does.
//
// Colliders (BoxCollider, SphereCollider, CapsuleCollider, CharacterController) are placed in the
// world by their objects' transforms at every fixed step; Rigidbody moves them as bodies. Small
// and deterministic: the same inputs give the same results, step for step.
//
// Contacts and who hears of them (delivered after the fixed step, to every component of each
// collider's object, and of its body's object when that is another one; also to disabled
// components, so a handler that must act once guards itself):
//   - trigger enter / stay / exit: a trigger collider and another collider overlap, and at least
//     one of the two is a mover or belongs to a body (kinematic or dynamic). Two colliders that
//     stand still without a body never report. Enter comes at the first step they overlap, stay
//     at each later step they still do, exit at the first step they do not, or, when one of them
//     is switched off or its object deactivated, at the next step; when one is destroyed, exit is
//     delivered during the destroy, while the destroyed collider still exists (the side being
//     destroyed hears nothing). Every enter is matched by exactly one exit.
//   - collision enter: two solid colliders start touching and one of them belongs to a dynamic
//     body (the other may be anything solid, a mover included). Reported again only after they
//     have parted.
//   - mover hits: see CharacterController (delivered by Move, to the mover's object and the one it hit).
// Colliders of one object, or of one body, never touch each other; a mover ignores the colliders
// of its own children.
//
// Raycasts: the first collider entered, the nearest first. A ray that starts inside a collider
// does not hit that collider (so a ray cast from a runner's centre passes out of its own capsule
// and out of the trigger it stands in). Triggers are hit unless the query says TriggerQuery::
// Ignore, because obstacle areas are triggers that look-ahead rays must find. A ray of zero or
// negative length, or with a zero direction, hits nothing; an origin or direction that is not a
// number hits nothing and logs a warning.
//
// Layers: see LayerMask ("Default" is 0, "Character" is 8). Tags are the objects' own string
// tags, compared exactly (case counts) with CompareTag on the collider or its object.
//
// Queries and moves see other colliders where the last step (or their own Move) left them; call
// SyncTransforms to make them see transforms changed since. A collider that is switched on, or
// whose sizes change, is placed at once.

#include <limits>

#include "platform/core/math.h"
#include "platform/physics/collision.h"
#include "platform/physics/layer_mask.h"
#include "platform/physics/physics_module.h"

namespace engine {

class Physics {
 public:
  static constexpr float kInfinity = std::numeric_limits<float>::infinity();

  // The nearest hit within maxDistance (world units) on the layers of the mask; false (hit
  // untouched) without.
  static bool Raycast(Vector3 origin, Vector3 direction, float maxDistance, int layerMask, RaycastHit& hit,
                      TriggerQuery triggers = TriggerQuery::Include);
  // Whether anything is hit.
  static bool Raycast(Vector3 origin, Vector3 direction, float maxDistance = kInfinity,
                      int layerMask = LayerMask::kEverything, TriggerQuery triggers = TriggerQuery::Include);

  // Acceleration of dynamic bodies that use gravity, units per second squared.
  [[nodiscard]] static Vector3 gravity();
  static void SetGravity(Vector3 gravity);
  static void SyncTransforms();
};

}  // namespace engine
