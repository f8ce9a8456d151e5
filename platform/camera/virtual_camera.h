#pragma once
// VirtualCamera: a shot the main camera can take: where it sits (its own place, or a target's
// place plus an offset) and where it looks (its own rotation, or at a target). Of all enabled
// virtual cameras on active objects the one with the highest priority is live; of equal ones,
// the one raised last (enabled, or given a priority at least as high as it had).

#include <cstdint>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/math.h"
#include "platform/core/ref.h"
#include "platform/core/transform.h"
#include "platform/core/world.h"
#include "platform/resources/template_registry.h"

namespace engine {

struct CameraPose {
  Vector3 position;  // world space
  Quaternion rotation;
};

class VirtualCamera : public Component {
 public:
  [[nodiscard]] int priority() const { return priority_; }
  void SetPriority(int priority);

  [[nodiscard]] Transform* follow() const { return follow_.Get(); }
  void SetFollow(Transform* target) { follow_ = target; }
  [[nodiscard]] Transform* lookAt() const { return lookAt_.Get(); }
  void SetLookAt(Transform* target) { lookAt_ = target; }
  // Where the camera sits relative to the followed target, in world axes and world units.
  [[nodiscard]] Vector3 followOffset() const { return followOffset_; }
  void SetFollowOffset(Vector3 offset);
  // The point looked at relative to the look-at target, in world axes and world units.
  [[nodiscard]] Vector3 lookAtOffset() const { return lookAtOffset_; }
  void SetLookAtOffset(Vector3 offset);

  // Whether it is the live camera of its world now.
  [[nodiscard]] bool IsLive() const;
  // The shot as it stands: follows and looks at its targets, and moves its own transform there.
  CameraPose UpdatePose();
  // Order of being raised; later wins a tie.
  [[nodiscard]] std::uint64_t raisedOrder() const { return raisedOrder_; }

  static void DescribeTemplate(ComponentFields<VirtualCamera>& f) {
    f.Field("priority", &VirtualCamera::priority_)
        .Field("follow", &VirtualCamera::follow_)
        .Field("lookAt", &VirtualCamera::lookAt_)
        .Field("followOffset", &VirtualCamera::followOffset_)
        .Field("lookAtOffset", &VirtualCamera::lookAtOffset_);
  }

 protected:
  void Awake() override;
  void OnEnable() override;

 private:
  void Raise();

  int priority_ = 10;
  Ref<Transform> follow_;
  Ref<Transform> lookAt_;
  Vector3 followOffset_{0, 5, -10};
  Vector3 lookAtOffset_{};
  std::uint64_t raisedOrder_ = 0;
};

// The live virtual camera of a world, or null. Asked every frame by the brain: it walks the world's
// own list of virtual cameras, not every component.
[[nodiscard]] VirtualCamera* LiveVirtualCamera(const class World& world);

// The virtual cameras of one world, in the order they were made; each joins when it wakes and
// leaves when it is destroyed.
class VirtualCameraSet final : public WorldModule {
 public:
  explicit VirtualCameraSet(World& /*world*/) {}
  void Add(VirtualCamera& camera) { cameras_.push_back(&camera); }
  void OnComponentDestroyed(Component& component) override;
  [[nodiscard]] const std::vector<VirtualCamera*>& cameras() const { return cameras_; }

 private:
  std::vector<VirtualCamera*> cameras_;
};

}  // namespace engine
