#pragma once
// What the contact hooks and raycasts hand out. The pointers in them are valid for the duration
// of the hook (or until the next destroy, for a raycast hit); keep a Ref to hold on longer.

#include "platform/core/math.h"

namespace engine {

class CharacterController;
class Collider;
class GameObject;
class Rigidbody;
class Transform;

// OnCollisionEnter: two solid colliders started touching and at least one belongs to a dynamic
// body. Each side receives its own view.
struct Collision {
  Collider* collider = nullptr;      // the other side's collider
  Collider* thisCollider = nullptr;  // this side's collider
  Rigidbody* rigidbody = nullptr;    // the other side's body, or null
  Vector3 point;                     // where they touch, world space
  Vector3 normal;                    // unit, from the other collider toward this side
  Vector3 relativeVelocity;          // this side's velocity minus the other's, just before impact,
                                     // units per second

  // The other side's object and transform.
  [[nodiscard]] GameObject& gameObject() const;
  [[nodiscard]] Transform& transform() const;
};

// OnControllerColliderHit: a mover ran into a solid collider during one Move. Delivered to the
// mover's object and to the collider's object, once each per collider per Move, after the mover
// has been placed.
struct ControllerColliderHit {
  CharacterController* controller = nullptr;
  Collider* collider = nullptr;  // what was hit
  Vector3 point;                 // on the surface of what was hit, world space
  Vector3 normal;                // unit, from what was hit toward the mover
  Vector3 moveDirection;         // unit direction of the Move
  float moveLength = 0;          // world units the mover had gone in that Move when it hit

  [[nodiscard]] Rigidbody* rigidbody() const;
  [[nodiscard]] GameObject& gameObject() const;  // the hit collider's
  [[nodiscard]] Transform& transform() const;
};

struct RaycastHit {
  Collider* collider = nullptr;
  Vector3 point;       // world space
  Vector3 normal;      // unit, of the surface that was hit
  float distance = 0;  // world units from the ray's origin

  [[nodiscard]] Rigidbody* rigidbody() const;
  [[nodiscard]] Transform* transform() const;
};

// Which sides of a mover's capsule touched something during its last Move.
enum class CollisionFlags : unsigned { None = 0, Sides = 1, Above = 2, Below = 4 };
[[nodiscard]] constexpr CollisionFlags operator|(CollisionFlags a, CollisionFlags b) {
  return static_cast<CollisionFlags>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}
[[nodiscard]] constexpr bool HasFlag(CollisionFlags flags, CollisionFlags f) {
  return (static_cast<unsigned>(flags) & static_cast<unsigned>(f)) != 0;
}

}  // namespace engine
