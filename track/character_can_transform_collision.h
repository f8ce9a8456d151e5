#pragma once
// CharacterCanTransformCollision: a marker that locks or unlocks the stepwise body-state changes
// of the runner that touches it (trigger entry, solid contact or mover bump by an object that
// carries a CharController itself): that runner's _canTransform = this _canTransform. It gates
// only ChangeCharacterState (the opponent's steps); ChangeState, which the player's panel uses,
// ignores it.

#include "platform/core/component.h"
#include "platform/resources/template_registry.h"

class CharController;

namespace engine {
class Collider;
struct Collision;
struct ControllerColliderHit;
}  // namespace engine

class CharacterCanTransformCollision : public engine::Component {
 public:
  bool _canTransform = false;  // editor: what the touching runner's lock becomes

  static void DescribeTemplate(engine::ComponentFields<CharacterCanTransformCollision>& f) {
    f.Field("_canTransform", &CharacterCanTransformCollision::_canTransform);
  }

 protected:
  void OnTriggerEnter(engine::Collider& other) override;
  void OnCollisionEnter(const engine::Collision& collision) override;
  void OnControllerColliderHit(const engine::ControllerColliderHit& hit) override;

 private:
  void Apply(CharController* runner) const;
};
