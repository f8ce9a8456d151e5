/*
 * Each frame, after Update, the brain finds the live virtual camera, has it work out its pose and
 * moves this component's own transform there. When the live camera changes, the present view is
 * stored and a countdown starts; later frames mix the stored pose with the target's fresh one.
 * With none live, the view stays where it is.
 */
#include "platform/camera/camera_brain.h"

#include <cmath>
#include <string>

#include "platform/core/log.h"
#include "platform/core/transform.h"
#include "platform/core/world.h"

namespace engine {

void CameraBrain::SetDefaultBlend(float seconds) {
  // The negated comparison also catches not-a-number, which fails every ordering test.
  if (!(seconds >= 0) || !std::isfinite(seconds)) {
    Log::Warning("CameraBrain '" + name() + "': a blend of " + std::to_string(seconds) + " seconds is refused");
    return;
  }
  defaultBlend_ = seconds;
}

void CameraBrain::LateUpdate() {
  VirtualCamera* live = LiveVirtualCamera(world());
  if (live == nullptr) {
    active_.Reset();
    blendLeft_ = 0;
    return;
  }
  Transform& view = transform();
  if (live != active_.Get()) {
    // A first camera is taken at once; a change blends from wherever the view is now.
    const bool first = !everLive_;
    active_ = live;
    blendFrom_ = {view.position(), view.rotation()};
    blendLeft_ = first ? 0 : defaultBlend_;
    everLive_ = true;
  }
  const CameraPose target = live->UpdatePose();
  // With a blend of 2 seconds and 0.5 left, t is 0.75 and eased 0.84375.
  if (blendLeft_ > 0 && defaultBlend_ > 0) {
    const double dt = ignoreTimeScale_ ? world().time().UnscaledDeltaTime() : world().time().DeltaTime();
    blendLeft_ = std::max(0.0f, blendLeft_ - static_cast<float>(dt));
    const float t = 1.0f - blendLeft_ / defaultBlend_;
    const float eased = t * t * (3.0f - 2.0f * t);
    view.SetPosition(Vector3::LerpUnclamped(blendFrom_.position, target.position, eased));
    view.SetRotation(Quaternion::Slerp(blendFrom_.rotation, target.rotation, eased));
    return;
  }
  blendLeft_ = 0;
  view.SetPosition(target.position);
  view.SetRotation(target.rotation);
}

}  // namespace engine
