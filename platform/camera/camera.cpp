/*
 * Finds the main camera and converts between world points and screen pixels. WorldToScreenPoint
 * and ScreenPointToRay share one pinhole model, with the focal length in pixels derived from the
 * vertical field of view and the screen height, so they must change together. The clip planes play
 * no part in either.
 */
#include "platform/camera/camera.h"

#include <cmath>
#include <string>

#include "platform/core/log.h"
#include "platform/core/transform.h"
#include "platform/core/world.h"
#include "platform/device/screen.h"

namespace engine {

Camera* Camera::main() {
  World* world = World::Current();
  if (world == nullptr) return nullptr;
  for (GameObject* g : world->FindGameObjectsWithTag(kMainCameraTag))
    for (Camera* c : g->GetComponents<Camera>())
      if (c->isActiveAndEnabled()) return c;
  return nullptr;
}

void Camera::SetFieldOfView(float degrees) {
  // Written as a negated range so that not-a-number is refused too; the bounds keep the tangent in
  // the projections finite and above zero.
  if (!(degrees >= 1 && degrees <= 179)) {
    Log::Warning("Camera '" + name() + "': a field of view of " + std::to_string(degrees) +
                 " degrees is out of range (1 to 179); kept " + std::to_string(fieldOfView_));
    return;
  }
  fieldOfView_ = degrees;
}

void Camera::SetClipPlanes(float nearPlane, float farPlane) {
  // The planes are accepted or refused as a pair, so near_ stays above zero and below far_.
  if (!(nearPlane > 0) || !(farPlane > nearPlane) || !std::isfinite(farPlane)) {
    Log::Warning("Camera '" + name() + "': clip planes " + std::to_string(nearPlane) + " to " +
                 std::to_string(farPlane) + " are refused");
    return;
  }
  near_ = nearPlane;
  far_ = farPlane;
}

Vector3 Camera::WorldToScreenPoint(Vector3 world) const {
  const Vector3 local = Quaternion::Inverse(transform().rotation()) * (world - transform().position());
  const float width = static_cast<float>(Screen::width());
  const float height = static_cast<float>(Screen::height());
  // At a height of 1080 and a field of view of 90 degrees this is 540 pixels, so a point 1 unit
  // right and 10 ahead lands 54 pixels right of the centre.
  const float focal = (height * 0.5f) / std::tan(fieldOfView_ * Mathf::Deg2Rad * 0.5f);
  // Avoids dividing by zero in the camera's own plane; the returned z is the untouched depth,
  // negative behind the camera.
  const float depth = std::fabs(local.z) > 1e-6f ? local.z : 1e-6f;
  return {width * 0.5f + local.x * focal / depth, height * 0.5f + local.y * focal / depth, local.z};
}

Ray Camera::ScreenPointToRay(Vector2 screen) const {
  const float width = static_cast<float>(Screen::width());
  const float height = static_cast<float>(Screen::height());
  const float focal = (height * 0.5f) / std::tan(fieldOfView_ * Mathf::Deg2Rad * 0.5f);
  const Vector3 local{screen.x - width * 0.5f, screen.y - height * 0.5f, focal};
  return {transform().position(), (transform().rotation() * local).normalized()};
}

}  // namespace engine
