#pragma once
// WallDestructBehaviour: one wall of the finale. Its 3D text shows "x" and the wall's multiplier
// from creation. When a collider tagged "Player" or "Enemy" enters (the CharController on its
// object, or else on its parent), the runner loses WallDestructArea::BlendShapeAmountPerWall of
// blend shape 0 (not below 0) and the panel's buttons hide (selection kept). When that leaves the
// runner at 0 the charge is over: every runner freezes, this one dances and every other one
// cries, and the level completes with success when the runner is the player's, with no delay.
// Either way the wall then explodes at once.

#include "platform/anim/explodable.h"
#include "platform/core/component.h"
#include "platform/core/ref.h"
#include "platform/render/text_mesh.h"
#include "platform/resources/template_registry.h"

class CharController;

namespace engine {
class Collider;
}

class WallDestructBehaviour : public engine::Component {
 public:
  engine::Ref<engine::Explodable> _explodable;    // editor: the wall's destruction kit
  engine::Ref<engine::TextMesh> _multiplierText;  // editor: the label on the wall
  int _multiplier = 1;                            // editor

  static void DescribeTemplate(engine::ComponentFields<WallDestructBehaviour>& f) {
    f.Field("_explodable", &WallDestructBehaviour::_explodable)
        .Field("_multiplierText", &WallDestructBehaviour::_multiplierText)
        .Field("_multiplier", &WallDestructBehaviour::_multiplier);
  }

 protected:
  void Awake() override;
  void OnTriggerEnter(engine::Collider& other) override;

 private:
  void EndCharge(CharController& runner);
};
