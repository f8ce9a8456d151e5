#include "track/camera_controller.h"

#include "platform/core/game_object.h"
#include "platform/core/world.h"
#include "platform/render/text_mesh.h"
#include "track/player_controller.h"

#if RUNNER_CREATIVE_TOOLS
#include "platform/device/backend_events_module.h"
#endif

namespace {

// The first 3D text below the wall (not on the wall itself), depth first.
const engine::TextMesh* LabelUnder(const engine::Transform& wall) {
  for (const engine::Transform* child : wall.children())
    if (const auto* label = child->gameObject().GetComponentInChildren<engine::TextMesh>()) return label;
  return nullptr;
}

}  // namespace

void CameraController::PrioritizeEndingCam() {
  // Walls right next to the runner would block the ending shot; their labels stay.
  if (const PlayerController* player = world().FindObjectOfType<PlayerController>()) {
    const engine::Vector3 at = player->transform().position();
    for (engine::GameObject* wall : world().FindGameObjectsWithTag("Wall")) {
      engine::Transform& w = wall->transform();
      if (engine::Vector3::Distance(w.position(), at) >= kWallHideDistance) continue;
      if (const engine::TextMesh* label = LabelUnder(w)) {
        // The label's holder moves out of the wall; a label straight under the wall moves itself.
        engine::Transform* holder = label->transform().parent();
        if (holder == &w) holder = &label->transform();
        holder->SetParent(w.parent());
      }
      wall->SetActive(false);
    }
  }
  if (engine::VirtualCamera* cam = _endingCam.Get()) cam->SetPriority(kEndingCamPriority);
}

void CameraController::ChangeCam() {
  engine::VirtualCamera* cam = _otherCam.Get();
  if (cam == nullptr) return;
  cam->SetPriority(cam->priority() == kOtherCamPriority ? 0 : kOtherCamPriority);
}

#if RUNNER_CREATIVE_TOOLS
void CameraController::Update() {
  if (world().Module<engine::BackendEventsModule>().input().GetKeyDown(engine::KeyCode::C)) ChangeCam();
}
#endif
