#pragma once
// CameraBrain: sits on the main camera and moves it to the live virtual camera every frame
// (after Update, when the targets have moved). When another camera goes live the view blends
// from where it was over defaultBlend seconds (eased in and out; 0 cuts at once). The blend runs
// on game time unless ignoreTimeScale is set.

#include "platform/camera/virtual_camera.h"
#include "platform/core/component.h"
#include "platform/core/ref.h"
#include "platform/resources/template_registry.h"

namespace engine {

class CameraBrain : public Component {
 public:
  // Seconds a blend to a newly live camera takes (0 cuts).
  [[nodiscard]] float defaultBlend() const { return defaultBlend_; }
  void SetDefaultBlend(float seconds);
  [[nodiscard]] bool ignoreTimeScale() const { return ignoreTimeScale_; }
  void SetIgnoreTimeScale(bool on) { ignoreTimeScale_ = on; }

  // The camera the view follows (or blends to), or null when none is live.
  [[nodiscard]] VirtualCamera* ActiveVirtualCamera() const { return active_.Get(); }
  [[nodiscard]] bool IsBlending() const { return blendLeft_ > 0; }

  static void DescribeTemplate(ComponentFields<CameraBrain>& f) {
    f.Field("defaultBlend", &CameraBrain::defaultBlend_).Field("ignoreTimeScale", &CameraBrain::ignoreTimeScale_);
  }

 protected:
  void LateUpdate() override;

 private:
  float defaultBlend_ = 1.0f;
  bool ignoreTimeScale_ = false;
  Ref<VirtualCamera> active_;
  CameraPose blendFrom_;
  float blendLeft_ = 0;  // seconds of the blend still to go
  bool everLive_ = false;  // the first live camera is cut to, not blended to
};

}  // namespace engine
