#pragma once
// CameraController: the level's camera switches. PrioritizeEndingCam hands the shot to the
// ending camera at the end of a level, first hiding the "Wall"-tagged objects within 8 units of
// the player's runner (their 3D labels stay). In creative builds the key C toggles an extra camera.

#include "foundation/singleton_behaviour.h"
#include "platform/camera/virtual_camera.h"
#include "platform/core/ref.h"
#include "platform/resources/template_registry.h"

class CameraController : public TovanUtils::SingletonBehaviour<CameraController> {
 public:
  static constexpr float kWallHideDistance = 8.0f;  // world units from the player's runner
  static constexpr int kEndingCamPriority = 100;
  static constexpr int kOtherCamPriority = 1000;

  void PrioritizeEndingCam();
  // The extra camera's priority toggles between 1000 and 0.
  void ChangeCam();

  static void DescribeTemplate(engine::ComponentFields<CameraController>& f) {
    f.Field("_endingCam", &CameraController::_endingCam).Field("_otherCam", &CameraController::_otherCam);
  }

  engine::Ref<engine::VirtualCamera> _endingCam;
  engine::Ref<engine::VirtualCamera> _otherCam;

 protected:
  void OnAwake() override {}
#if RUNNER_CREATIVE_TOOLS
  void Update() override;
#endif
};
