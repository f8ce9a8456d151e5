#pragma once
// ObstacleCamEndBehaviour: a trigger at the end of a tight obstacle. When the player's runner
// leaves it, the close-up camera drops back (priority 0).

#include "platform/camera/virtual_camera.h"
#include "platform/core/component.h"
#include "platform/core/ref.h"
#include "platform/physics/collider.h"
#include "platform/resources/template_registry.h"

class ObstacleCamEndBehaviour : public engine::Component {
 public:
  void SetDefault();

  static void DescribeTemplate(engine::ComponentFields<ObstacleCamEndBehaviour>& f) {
    f.Field("_obstacleCam", &ObstacleCamEndBehaviour::_obstacleCam);
  }

  engine::Ref<engine::VirtualCamera> _obstacleCam;

 protected:
  void OnTriggerExit(engine::Collider& other) override;
};
