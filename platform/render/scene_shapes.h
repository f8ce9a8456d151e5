#pragma once
// How the primitive shapes of mesh renderers become the backend's unit meshes (see draw_list.h):
// each shape fills the local box `center` ± `size` / 2 as mesh_renderer.h describes, and
// `toWorld` carries it into the world.

#include <vector>

#include "platform/core/math.h"
#include "platform/render/draw_list.h"
#include "platform/render/mesh_renderer.h"

namespace engine {

// toWorld * (translation to `center`) * (scale by `size`): the unit mesh (-0.5..0.5) stretched
// over the local box.
[[nodiscard]] Matrix4x4 PlaceUnitMesh(const Matrix4x4& toWorld, Vector3 center, Vector3 size);

// Appends the draws of one shape: one for most, three for a capsule (its straight part as a
// cylinder and its caps as spheres, so the caps stay round however long it is), one sphere for a
// capsule no taller than it is wide.
void AppendShapeDraws(PrimitiveShape shape, Vector3 center, Vector3 size, const Matrix4x4& toWorld, Color color,
                      std::vector<MeshDraw>& out);

}  // namespace engine
