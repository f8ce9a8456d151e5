#pragma once
// The camera matrices of the scene list in OpenGL's conventions. The engine's camera looks along
// its +Z in a left-handed space; OpenGL's eye looks along -Z in a right-handed one, so the view
// turns the one into the other by flipping z, and x and y keep their meaning (right, up).

#include "platform/core/math.h"

namespace engine {

// World to eye for a camera at `position` turned by `rotation` (its scale plays no part).
[[nodiscard]] Matrix4x4 SceneViewMatrix(Vector3 position, Quaternion rotation);

// Eye to clip: `fieldOfView` degrees from the bottom to the top of the picture, `aspect` = width
// over height, depth -1 at the near plane and 1 at the far one.
[[nodiscard]] Matrix4x4 ScenePerspective(float fieldOfView, float aspect, float nearPlane, float farPlane);

}  // namespace engine
