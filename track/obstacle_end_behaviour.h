#pragma once
// ObstacleEndBehaviour: the marker after an obstacle. When a collider leaves its trigger, the
// AnimationController on that collider's object (if any) starts the run gait; with
// _isSlowDownArea, a CharController on it also gets back its current state's running speed.
// Placed after the slowing areas (low ceiling, corridor, beam).

#include "platform/core/component.h"
#include "platform/resources/template_registry.h"

namespace engine {
class Collider;
}

class ObstacleEndBehaviour : public engine::Component {
 public:
  bool _isSlowDownArea = false;  // editor

  static void DescribeTemplate(engine::ComponentFields<ObstacleEndBehaviour>& f) {
    f.Field("_isSlowDownArea", &ObstacleEndBehaviour::_isSlowDownArea);
  }

 protected:
  void OnTriggerExit(engine::Collider& other) override;
};
