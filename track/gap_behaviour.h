#pragma once
// GapBehaviour: a trigger over a hole in the track. Whatever enters it plays the falling gait:
// the AnimationController on the entering collider's object, or else on that object's parent
// (a runner's child collider counts). The last one found is kept in _animationController.

#include "platform/core/component.h"
#include "platform/core/ref.h"

class AnimationController;

namespace engine {
class Collider;
}

class GapBehaviour : public engine::Component {
 public:
  [[nodiscard]] AnimationController* animationController() const { return _animationController.Get(); }

 protected:
  void OnTriggerEnter(engine::Collider& other) override;

 private:
  engine::Ref<AnimationController> _animationController;
};
