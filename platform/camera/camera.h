#pragma once
// Camera: what the world is seen through. The main camera is the first enabled camera on an
// active object tagged "MainCamera"; its transform is its view (a CameraBrain on it moves it to
// follow the live virtual camera).

#include "platform/core/component.h"
#include "platform/core/math.h"

namespace engine {

struct Ray {
  Vector3 origin;
  Vector3 direction;  // unit length
};

class Camera : public Component {
 public:
  static constexpr const char* kMainCameraTag = "MainCamera";

  // The main camera of the current world, or null.
  [[nodiscard]] static Camera* main();

  // Vertical field of view in degrees (1 to 179).
  [[nodiscard]] float fieldOfView() const { return fieldOfView_; }
  void SetFieldOfView(float degrees);
  // Distances of the clip planes in front of the camera, world units.
  [[nodiscard]] float nearClipPlane() const { return near_; }
  [[nodiscard]] float farClipPlane() const { return far_; }
  void SetClipPlanes(float nearPlane, float farPlane);

  // Screen pixels (origin at the lower left, y up; z: distance in front of the camera, world
  // units) of a world point, for the current Screen size. A point behind the camera gets a
  // negative z.
  [[nodiscard]] Vector3 WorldToScreenPoint(Vector3 world) const;
  // The ray from the camera through a screen point (pixels, as above), in world space.
  [[nodiscard]] Ray ScreenPointToRay(Vector2 screen) const;

 private:
  float fieldOfView_ = 60;
  float near_ = 0.3f;
  float far_ = 1000;
};

}  // namespace engine
