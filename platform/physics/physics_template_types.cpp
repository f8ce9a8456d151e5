/*
 * Tells the template registry how to build the physics components from template data: which type
 * names exist, and which getter and setter stand behind each property name. It runs as one pass
 * over the registry it is handed and keeps no state of its own. The layer lookup is stored there
 * as a callback, so it captures nothing.
 */
#include "platform/physics/physics_template_types.h"

#include "platform/physics/box_collider.h"
#include "platform/physics/capsule_collider.h"
#include "platform/physics/character_controller.h"
#include "platform/physics/layer_mask.h"
#include "platform/physics/rigidbody.h"
#include "platform/physics/sphere_collider.h"
#include "platform/resources/template_registry.h"

namespace engine {

// The physics classes check their values in their setters, so their fields go through them.
void RegisterPhysicsTemplateTypes(TemplateRegistry& registry) {
  // Objects may name their layer ("layer": "Character"); an unknown name is a template error.
  // Looked up quietly: the template reader reports an unknown name itself.
  registry.SetLayerNames([](std::string_view name) {
    // The lowest matching index wins: a name held by layers 3 and 9 gives 3. An empty name is
    // refused first, so it can't match a layer whose own name is empty.
    for (int layer = 0; layer < 32; ++layer)
      if (!name.empty() && LayerMask::LayerToName(layer) == name) return layer;
    // Outside 0 to 31, so a failed lookup can't be mistaken for layer 0.
    return -1;
  });
  // Declared once on the abstract base, which the four collider components below name as theirs.
  registry.Abstract<Collider>("Collider").Property("isTrigger", &Collider::isTrigger, &Collider::SetIsTrigger);

  registry.Component<BoxCollider, Collider>("BoxCollider")
      .Property("center", &BoxCollider::center, &BoxCollider::SetCenter)
      .Property("size", &BoxCollider::size, &BoxCollider::SetSize);

  registry.Component<SphereCollider, Collider>("SphereCollider")
      .Property("center", &SphereCollider::center, &SphereCollider::SetCenter)
      .Property("radius", &SphereCollider::radius, &SphereCollider::SetRadius);

  // These texts are the spellings for the capsule's direction, registered ahead of the component
  // that uses them.
  registry.Enum<CapsuleDirection>({{"X", CapsuleDirection::X}, {"Y", CapsuleDirection::Y}, {"Z", CapsuleDirection::Z}});
  registry.Component<CapsuleCollider, Collider>("CapsuleCollider")
      .Property("center", &CapsuleCollider::center, &CapsuleCollider::SetCenter)
      .Property("radius", &CapsuleCollider::radius, &CapsuleCollider::SetRadius)
      .Property("height", &CapsuleCollider::height, &CapsuleCollider::SetHeight)
      .Property("direction", &CapsuleCollider::direction, &CapsuleCollider::SetDirection);

  // Registered as a collider in its own right: the step keeps it among the moving proxies, not in
  // the static tree.
  registry.Component<CharacterController, Collider>("CharacterController")
      .Property("center", &CharacterController::center, &CharacterController::SetCenter)
      .Property("radius", &CharacterController::radius, &CharacterController::SetRadius)
      .Property("height", &CharacterController::height, &CharacterController::SetHeight)
      .Property("slopeLimit", &CharacterController::slopeLimit, &CharacterController::SetSlopeLimit)
      .Property("stepOffset", &CharacterController::stepOffset, &CharacterController::SetStepOffset)
      .Property("skinWidth", &CharacterController::skinWidth, &CharacterController::SetSkinWidth);

  // No Collider base here: a body has no shape and moves the colliders found to belong to it.
  // SolveBodies divides by the mass, so a zero must not get past SetMass. Drag scales velocity by
  // 1 - drag * dt, floored at zero: drag 2 over a 0.02 s step keeps 96%. A kinematic body skips
  // gravity and drag altogether.
  registry.Component<Rigidbody>("Rigidbody")
      .Property("mass", &Rigidbody::mass, &Rigidbody::SetMass)
      .Property("drag", &Rigidbody::drag, &Rigidbody::SetDrag)
      .Property("useGravity", &Rigidbody::useGravity, &Rigidbody::SetUseGravity)
      .Property("isKinematic", &Rigidbody::isKinematic, &Rigidbody::SetIsKinematic);
}

}  // namespace engine
