#pragma once
// ObstacleCamStartBehaviour: a trigger at the mouth of a tight obstacle. When the player's runner
// (tagged "Player") enters, its close-up camera follows and looks at the runner and goes live
// (priority 100). Opponents change nothing.

#include "platform/camera/virtual_camera.h"
#include "platform/core/component.h"
#include "platform/core/ref.h"
#include "platform/core/transform.h"
#include "platform/physics/collider.h"
#include "platform/resources/template_registry.h"

class ObstacleCamStartBehaviour : public engine::Component {
 public:
  static constexpr int kObstacleCamPriority = 100;

  // The camera follows and looks at the target, as its two flags allow.
  void SetupObstacleCam(engine::Transform& playerTransform);
  void PrioritizeObstacleCam();

  static void DescribeTemplate(engine::ComponentFields<ObstacleCamStartBehaviour>& f) {
    f.Field("_obstacleCam", &ObstacleCamStartBehaviour::_obstacleCam)
        .Field("_followTarget", &ObstacleCamStartBehaviour::_followTarget)
        .Field("_lookAtTarget", &ObstacleCamStartBehaviour::_lookAtTarget);
  }

  engine::Ref<engine::VirtualCamera> _obstacleCam;
  bool _followTarget = true;
  bool _lookAtTarget = true;

 protected:
  void OnTriggerEnter(engine::Collider& other) override;
};
