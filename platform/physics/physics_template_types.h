#pragma once
// The physics types in templates, with their editor fields:
//   "BoxCollider"         isTrigger, center, size
//   "SphereCollider"      isTrigger, center, radius
//   "CapsuleCollider"     isTrigger, center, radius, height, direction ("X", "Y" or "Z")
//   "CharacterController" center, radius, height, slopeLimit, stepOffset, skinWidth
//   "Rigidbody"           mass, drag, useGravity, isKinematic
// "Collider" is their common base, for reference fields that take any of them.

namespace engine {

class TemplateRegistry;
void RegisterPhysicsTemplateTypes(TemplateRegistry& registry);

}  // namespace engine
