/*
 * Places unit meshes so that they fill a shape's local box, and appends one draw for each mesh
 * used. AppendShapeDraws picks the meshes and their local boxes, and PlaceUnitMesh turns each box
 * into a world matrix.
 */
#include "platform/render/scene_shapes.h"

#include <algorithm>

namespace engine {

Matrix4x4 PlaceUnitMesh(const Matrix4x4& toWorld, Vector3 center, Vector3 size) {
  // The product with a translate-and-scale matrix, written out: scaled columns and the moved origin.
  Matrix4x4 out;
  const float s[3] = {size.x, size.y, size.z};
  // The first index of m is the column, so each axis of toWorld is scaled whole.
  for (int c = 0; c < 3; ++c)
    for (int r = 0; r < 4; ++r) out.m[c][r] = toWorld.m[c][r] * s[c];
  for (int r = 0; r < 4; ++r)
    out.m[3][r] =
        toWorld.m[0][r] * center.x + toWorld.m[1][r] * center.y + toWorld.m[2][r] * center.z + toWorld.m[3][r];
  return out;
}

void AppendShapeDraws(PrimitiveShape shape, Vector3 center, Vector3 size, const Matrix4x4& toWorld, Color color,
                      std::vector<MeshDraw>& out) {
  auto add = [&](UnitMesh mesh, Vector3 c, Vector3 s) { out.push_back({mesh, PlaceUnitMesh(toWorld, c, s), color}); };
  switch (shape) {
    case PrimitiveShape::Box:
      add(UnitMesh::Box, center, size);
      return;
    case PrimitiveShape::Sphere:
      add(UnitMesh::Sphere, center, size);
      return;
    case PrimitiveShape::Plane:
      // The unit plane lies at y = 0; the local y scale is kept at 1 so its normal stays sound.
      add(UnitMesh::Plane, center, {size.x, 1, size.z});
      return;
    case PrimitiveShape::Cylinder: {
      // The narrower width serves for both axes, so the cross-section stays round in local space.
      const float d = std::min(size.x, size.z);
      add(UnitMesh::Cylinder, center, {d, size.y, d});
      return;
    }
    case PrimitiveShape::Capsule: {
      const float d = std::min(size.x, size.z);
      const float straight = size.y - d;
      if (straight <= 0) {
        add(UnitMesh::Sphere, center, {d, d, d});
        return;
      }
      // For size (1, 3, 1), d is 1 and straight is 2: the spheres sit at ±1 and reach ±1.5, the
      // full height.
      add(UnitMesh::Cylinder, center, {d, straight, d});
      add(UnitMesh::Sphere, center + Vector3{0, straight * 0.5f, 0}, {d, d, d});
      add(UnitMesh::Sphere, center - Vector3{0, straight * 0.5f, 0}, {d, d, d});
      return;
    }
  }
}

}  // namespace engine
