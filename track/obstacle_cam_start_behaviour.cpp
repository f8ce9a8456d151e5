/*
 * Aims the close-up camera and raises its priority, from its own trigger or through callers such
 * as narrow_passage::Enter.
 */
#include "track/obstacle_cam_start_behaviour.h"

void ObstacleCamStartBehaviour::SetupObstacleCam(engine::Transform& playerTransform) {
  engine::VirtualCamera* cam = _obstacleCam.Get();
  if (cam == nullptr) return;
  // A cleared flag leaves the camera's present target as it is.
  if (_followTarget) cam->SetFollow(&playerTransform);
  if (_lookAtTarget) cam->SetLookAt(&playerTransform);
}

void ObstacleCamStartBehaviour::PrioritizeObstacleCam() {
  if (engine::VirtualCamera* cam = _obstacleCam.Get()) cam->SetPriority(kObstacleCamPriority);
}

void ObstacleCamStartBehaviour::OnTriggerEnter(engine::Collider& other) {
  if (!other.CompareTag("Player")) return;
  SetupObstacleCam(other.transform());
  PrioritizeObstacleCam();
}
