#pragma once
// The unit meshes of the draw lists (see UnitMesh in draw_list.h) as triangle lists, and their GL
// buffers. Triangles wind counter-clockwise seen from outside (by the right-hand rule on the
// coordinates as numbers); the renderer picks the front face from the handedness of each draw's
// model-view, so a mirrored object or a left-handed view is culled correctly. Faces are shaded
// flat from screen-space derivatives, so vertices are shared and carry positions only.
//
//   const engine::UnitMeshData box = engine::MakeUnitMesh(engine::UnitMesh::Box);
//   engine::GlUnitMeshes meshes;  // with a current GL context
//   meshes.Bind(engine::UnitMesh::Sphere, instanceBuffer, firstInstanceByte);

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/render/draw_list.h"

namespace engine {

struct UnitMeshData {
  std::vector<float> positions;         // x, y, z per vertex
  std::vector<std::uint16_t> indices;   // three per triangle
};

[[nodiscard]] UnitMeshData MakeUnitMesh(UnitMesh mesh);

// What each instance of an instanced draw carries, in the order of the instance buffer.
struct MeshInstance {
  float model[16];  // column-major, as Matrix4x4
  float color[4];
};
static_assert(sizeof(MeshInstance) == 80, "the instance buffer's stride");

class GlUnitMeshes {
 public:
  static constexpr int kMeshCount = 4;
  // Attribute locations of the scene shader.
  static constexpr unsigned kPositionLocation = 0;
  static constexpr unsigned kModelLocation = 1;  // four columns: 1..4
  static constexpr unsigned kColorLocation = 5;

  GlUnitMeshes();
  ~GlUnitMeshes();
  GlUnitMeshes(const GlUnitMeshes&) = delete;
  GlUnitMeshes& operator=(const GlUnitMeshes&) = delete;

  // Binds the mesh's vertex array with its instance attributes read from `instanceBuffer` from
  // `firstInstanceByte` on (GL 3.3 has no base instance, so the pointers move instead).
  void Bind(UnitMesh mesh, unsigned instanceBuffer, std::size_t firstInstanceByte) const;
  [[nodiscard]] int IndexCount(UnitMesh mesh) const { return indexCounts_[static_cast<int>(mesh)]; }

 private:
  std::array<unsigned, kMeshCount> vertexArrays_{};
  std::array<unsigned, kMeshCount> vertexBuffers_{};
  std::array<unsigned, kMeshCount> indexBuffers_{};
  std::array<int, kMeshCount> indexCounts_{};
};

}  // namespace engine
