#pragma once
// CharacterBridgeArea: a bridge standing up before a gap that a runner in the right state
// headbutts down across it. Single use: once it has fallen, neither move does anything.
//   right state: the runner stops (speed 0) and plays the headbutt; the area switches itself off;
//                _headbuttDuration - 1 s later (0.46 s with the default) the impact effect appears
//                at the hit point and the bridge falls to (90, 0, 0) degrees over 0.25 s with a
//                bouncing ease-out; the runner stands still until the fall begins and gets its
//                state's speed back when the bridge has landed
//   wrong state: pushed back for 2 s of game time with the bump animation, and tested again when
//                it comes back in
//
//   {"type": "CharacterBridgeArea", "_needCharacterState": "Fat", "_bridge": {"ref": "bridge"},
//    "_hitEffect": "Prefabs/Effects/BridgeImpact", "_hitPointTransform": {"ref": "hitPoint"}}

#include "platform/core/game_object.h"
#include "platform/core/math.h"
#include "platform/core/ref.h"
#include "platform/core/transform.h"
#include "platform/resources/template_ref.h"
#include "platform/routine/routine.h"
#include "track/character_state_collision.h"

class CharacterBridgeArea : public CharacterStateCollision {
 public:
  static constexpr engine::Vector3 kFallenRotation{90, 0, 0};  // Euler degrees of the fallen bridge
  static constexpr float kFallSeconds = 0.25f;                  // game seconds of the fall

  engine::Ref<engine::GameObject> _bridge;             // editor: the part that falls
  engine::TemplateRef _hitEffect;                      // editor: the impact effect; may be left out
  engine::Ref<engine::Transform> _hitPointTransform;   // editor: where the effect appears
  bool _used = false;                                  // the bridge has been knocked down
  float _headbuttDuration = 1.46f;                     // game seconds; the bridge falls 1 s before its end

  static void DescribeTemplate(engine::ComponentFields<CharacterBridgeArea>& f) {
    f.Field("_bridge", &CharacterBridgeArea::_bridge)
        .Field("_hitEffect", &CharacterBridgeArea::_hitEffect)
        .Field("_hitPointTransform", &CharacterBridgeArea::_hitPointTransform)
        .Field("_headbuttDuration", &CharacterBridgeArea::_headbuttDuration);
  }

 protected:
  void SuccessState(CharController& charController) override;
  void FailedState(CharController& charController) override;

 private:
  engine::Routine Headbutt(engine::Ref<CharController> runner);
  // The fall, and the runner's speed back when it has landed.
  void KnockDown(engine::Ref<CharController> runner);
};
