/*
 * Builds the view matrix by inverting the camera's turn and position, and the projection from its
 * lens values.
 */
#include "platform/render/scene_view.h"

#include <cmath>

namespace engine {

Matrix4x4 SceneViewMatrix(Vector3 position, Quaternion rotation) {
  const Quaternion inverse = Quaternion::Inverse(rotation.normalized());
  Matrix4x4 view = Matrix4x4::TRS(-(inverse * position), inverse, Vector3::one());
  // The engine's forward (+Z) becomes the eye's -Z.
  for (auto& column : view.m) column[2] = -column[2];
  return view;
}

Matrix4x4 ScenePerspective(float fieldOfView, float aspect, float nearPlane, float farPlane) {
  const float f = 1.0f / std::tan(fieldOfView * Mathf::Deg2Rad * 0.5f);
  Matrix4x4 p;
  p.m[0][0] = f / aspect;
  p.m[1][1] = f;
  // With near 1 and far 3 these terms are -2 and -3: z = -1 gives depth -1, and z = -3 gives 3 / 3
  // = 1.
  p.m[2][2] = (farPlane + nearPlane) / (nearPlane - farPlane);
  p.m[2][3] = -1;
  p.m[3][2] = 2 * farPlane * nearPlane / (nearPlane - farPlane);
  p.m[3][3] = 0;
  return p;
}

}  // namespace engine
