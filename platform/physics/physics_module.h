#pragma once
// PhysicsModule: the physics of one world, stepped at the world's physics phase (in every fixed
// step, after FixedUpdate). See physics.h for what the physics does; this is how it is kept.
//
// Each registered collider has a proxy: its shape in world space and its bounds. Each transform a
// collider hangs from (its own and every one above it) has a node holding a copy of its local
// position, rotation and scale, shared by all the colliders below it. At each step every node is
// compared with its transform once; a change gets a fresh stamp, and a collider is placed again
// only when a node on its way to the root carries a stamp newer than its own placing. A level
// that stands still costs a comparison per transform. Colliders without a
// body that are not movers sit in a bounding-volume tree (they rarely move); bodies and movers are
// kept in a short list and tried against the tree and against each other.
//
// A step: place what moved; move the dynamic bodies (gravity, forces, drag) and push them out of
// what they overlap, a few passes; find the trigger contacts; compare them and the touching
// bodies with the last step's; then deliver the events of the step, once each, in this order:
// exits of colliders switched off since the last step, trigger exits, trigger enters, trigger
// stays, collision enters. Nothing is delivered while the step is working out contacts, so a
// hook may move, switch off or destroy anything.

#include <cstddef>
#include <memory>

#include "platform/core/math.h"
#include "platform/core/world.h"
#include "platform/physics/collider.h"
#include "platform/physics/collision.h"

namespace engine {

class CharacterController;
class Rigidbody;

// Whether a query reports trigger colliders.
enum class TriggerQuery { Include, Ignore };

class PhysicsModule final : public WorldModule {
 public:
  explicit PhysicsModule(World& world);
  ~PhysicsModule() override;
  PhysicsModule(const PhysicsModule&) = delete;
  PhysicsModule& operator=(const PhysicsModule&) = delete;

  // Acceleration of dynamic bodies that use gravity (units per second squared).
  [[nodiscard]] Vector3 gravity() const;
  void SetGravity(Vector3 gravity);  // units per second squared; refused (warning) when not finite

  // The nearest collider the ray enters within maxDistance (world units) whose object's layer is
  // in the mask. See Physics::Raycast.
  bool Raycast(Vector3 origin, Vector3 direction, float maxDistance, int layerMask, RaycastHit* hit,
               TriggerQuery triggers);
  // Places every collider where its transform is now (a step does this by itself).
  void SyncTransforms();
  // One fixed step of dt seconds, events included. The physics phase calls it with the world's
  // fixed step.
  void Simulate(float dt);

  void OnPhase(Phase phase) override;
  void OnComponentDestroyed(Component& component) override;

  [[nodiscard]] std::size_t ColliderCount() const;
  [[nodiscard]] std::size_t StaticCount() const;

  // The nearest enabled body on the collider's object or above it.
  [[nodiscard]] static Rigidbody* FindBody(const Collider& collider);

 private:
  friend class Collider;
  friend class Rigidbody;
  friend class CharacterController;

  // Proxies, transform nodes, the tree, contacts and the work on them: physics_storage.h, which
  // only the physics folder includes.
  struct Storage;

  World& world_;
  std::unique_ptr<Storage> storage_;
};

}  // namespace engine
