/*
 * Keeps the virtual cameras of a world in a set and finds the live one by scanning it. A camera
 * joins in Awake and is dropped when its component is destroyed. Enabling a camera, or not
 * lowering its priority, gives it a fresh number from a shared counter, which settles ties.
 */
#include "platform/camera/virtual_camera.h"

#include <sstream>

#include "platform/core/log.h"
#include "platform/core/world.h"

namespace engine {
namespace {

std::uint64_t g_raised = 0;  // one order for every world; only comparisons within a world matter

}  // namespace

void VirtualCamera::SetPriority(int priority) {
  // Compared before the old value is overwritten. Setting 10 on a camera already at 10 moves it
  // ahead of its equals; lowering it keeps its old number.
  const bool raised = priority >= priority_;
  priority_ = priority;
  if (raised) Raise();
}

void VirtualCamera::SetFollowOffset(Vector3 offset) {
  if (!offset.IsFinite()) {
    std::ostringstream text;
    text << "VirtualCamera '" << name() << "': the follow offset " << offset << " is not finite; kept";
    Log::Warning(text.str());
    return;
  }
  followOffset_ = offset;
}

void VirtualCamera::SetLookAtOffset(Vector3 offset) {
  if (!offset.IsFinite()) {
    std::ostringstream text;
    text << "VirtualCamera '" << name() << "': the look-at offset " << offset << " is not finite; kept";
    Log::Warning(text.str());
    return;
  }
  lookAtOffset_ = offset;
}

void VirtualCamera::Awake() { world().Module<VirtualCameraSet>().Add(*this); }

void VirtualCamera::OnEnable() { Raise(); }

void VirtualCameraSet::OnComponentDestroyed(Component& component) {
  if (dynamic_cast<VirtualCamera*>(&component) == nullptr) return;
  std::erase(cameras_, static_cast<VirtualCamera*>(&component));
}

void VirtualCamera::Raise() { raisedOrder_ = ++g_raised; }

bool VirtualCamera::IsLive() const { return LiveVirtualCamera(world()) == this; }

CameraPose VirtualCamera::UpdatePose() {
  Transform& own = transform();
  if (Transform* target = follow_.Get()) own.SetPosition(target->position() + followOffset_);
  // This comes after the follow step, so the aim is measured from the moved position.
  if (Transform* target = lookAt_.Get()) {
    const Vector3 aim = target->position() + lookAtOffset_ - own.position();
    // Within 0.00001 units of the point there is no usable direction, so the rotation stays.
    if (aim.sqrMagnitude() > 1e-10f) own.SetRotation(Quaternion::LookRotation(aim));
  }
  return {own.position(), own.rotation()};
}

VirtualCamera* LiveVirtualCamera(const World& world) {
  const VirtualCameraSet* set = world.FindModule<VirtualCameraSet>();
  if (set == nullptr) return nullptr;
  VirtualCamera* live = nullptr;
  for (VirtualCamera* c : set->cameras()) {
    if (!c->isActiveAndEnabled()) continue;
    if (live == nullptr || c->priority() > live->priority() ||
        (c->priority() == live->priority() && c->raisedOrder() > live->raisedOrder()))
      live = c;
  }
  return live;
}

}  // namespace engine
