#pragma once
// LogStartBehaviour: the trigger that sets its log rolling when a collider on the "Character"
// layer (a runner) enters it.
//
//   {"type": "LogStartBehaviour", "_logObstacle": {"ref": "log"}}

#include "platform/core/component.h"
#include "platform/core/ref.h"
#include "platform/resources/template_registry.h"
#include "track/log_obstacle.h"

namespace engine {
class Collider;
}

class LogStartBehaviour : public engine::Component {
 public:
  engine::Ref<LogObstacle> _logObstacle;  // editor: the log it releases

  static void DescribeTemplate(engine::ComponentFields<LogStartBehaviour>& f) {
    f.Field("_logObstacle", &LogStartBehaviour::_logObstacle);
  }

 protected:
  void OnTriggerEnter(engine::Collider& other) override;
};
