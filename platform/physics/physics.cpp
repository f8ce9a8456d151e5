/*
 * Passes each static call on to the physics module of the current world. CurrentPhysics looks the
 * module up afresh for every call, so nothing is kept here that could outlive a change of world.
 * Without a world it logs an error and the callers fall back: a raycast returns false, gravity
 * reads as a default vector and the setters do nothing.
 */
#include "platform/physics/physics.h"

#include "platform/core/log.h"
#include "platform/core/world.h"

namespace engine {
namespace {

PhysicsModule* CurrentPhysics() {
  World* world = World::Current();
  if (world == nullptr) {
    Log::Error("Physics: there is no world; the query does nothing");
    return nullptr;
  }
  return &world->Module<PhysicsModule>();
}

}  // namespace

bool Physics::Raycast(Vector3 origin, Vector3 direction, float maxDistance, int layerMask, RaycastHit& hit,
                      TriggerQuery triggers) {
  PhysicsModule* physics = CurrentPhysics();
  return physics != nullptr && physics->Raycast(origin, direction, maxDistance, layerMask, &hit, triggers);
}

bool Physics::Raycast(Vector3 origin, Vector3 direction, float maxDistance, int layerMask, TriggerQuery triggers) {
  PhysicsModule* physics = CurrentPhysics();
  // The null hit tells the module to skip the hit details and answer only yes or no.
  return physics != nullptr && physics->Raycast(origin, direction, maxDistance, layerMask, nullptr, triggers);
}

Vector3 Physics::gravity() {
  PhysicsModule* physics = CurrentPhysics();
  return physics != nullptr ? physics->gravity() : Vector3{};
}

void Physics::SetGravity(Vector3 gravity) {
  if (PhysicsModule* physics = CurrentPhysics()) physics->SetGravity(gravity);
}

void Physics::SyncTransforms() {
  if (PhysicsModule* physics = CurrentPhysics()) physics->SyncTransforms();
}

}  // namespace engine
