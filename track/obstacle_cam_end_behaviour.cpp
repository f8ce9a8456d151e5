/*
 * Ends the close-up by priority alone; the camera's follow and look-at targets stay set.
 */
#include "track/obstacle_cam_end_behaviour.h"

void ObstacleCamEndBehaviour::SetDefault() {
  if (engine::VirtualCamera* cam = _obstacleCam.Get()) cam->SetPriority(0);
}

void ObstacleCamEndBehaviour::OnTriggerExit(engine::Collider& other) {
  if (other.CompareTag("Player")) SetDefault();
}
