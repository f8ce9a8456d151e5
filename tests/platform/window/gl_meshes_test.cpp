// The unit meshes as data: each fills the box -0.5..0.5 it is scaled from, is closed (no holes
// for the sky to show through), and winds every triangle counter-clockwise seen from outside,
// which back-face culling relies on. No display needed.

#include "platform/window/gl_meshes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <map>
#include <tuple>
#include <utility>

namespace {

using engine::UnitMesh;
using engine::Vector3;

Vector3 VertexAt(const engine::UnitMeshData& m, std::uint16_t i) {
  return {m.positions[3 * i], m.positions[3 * i + 1], m.positions[3 * i + 2]};
}

TEST(UnitMeshes, FillTheUnitBoxAndFaceOutward) {
  struct Case {
    UnitMesh mesh;
    Vector3 extent;  // half size along each axis
  };
  for (const Case& c : {Case{UnitMesh::Box, {0.5f, 0.5f, 0.5f}}, Case{UnitMesh::Sphere, {0.5f, 0.5f, 0.5f}},
                        Case{UnitMesh::Cylinder, {0.5f, 0.5f, 0.5f}}, Case{UnitMesh::Plane, {0.5f, 0, 0.5f}}}) {
    SCOPED_TRACE(static_cast<int>(c.mesh));
    const engine::UnitMeshData m = engine::MakeUnitMesh(c.mesh);
    ASSERT_EQ(m.indices.size() % 3, 0u);
    ASSERT_FALSE(m.indices.empty());
    Vector3 lo{1, 1, 1}, hi{-1, -1, -1};
    for (std::size_t i = 0; i + 2 < m.positions.size(); i += 3) {
      const Vector3 p{m.positions[i], m.positions[i + 1], m.positions[i + 2]};
      lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
      hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    }
    for (const auto& [low, high, extent] : {std::tuple{lo.x, hi.x, c.extent.x}, std::tuple{lo.y, hi.y, c.extent.y},
                                            std::tuple{lo.z, hi.z, c.extent.z}}) {
      EXPECT_NEAR(low, -extent, 1e-5f);
      EXPECT_NEAR(high, extent, 1e-5f);
    }
    int inward = 0, degenerate = 0;
    for (std::size_t t = 0; t < m.indices.size(); t += 3) {
      ASSERT_LT(m.indices[t + 2], m.positions.size() / 3);
      const Vector3 a = VertexAt(m, m.indices[t]), b = VertexAt(m, m.indices[t + 1]), d = VertexAt(m, m.indices[t + 2]);
      const Vector3 n = Vector3::Cross(b - a, d - a);
      if (n.magnitude() < 1e-7f) ++degenerate;
      // Every mesh is convex about its centre; the plane faces +Y.
      const Vector3 out = c.mesh == UnitMesh::Plane ? Vector3::up() : (a + b + d) / 3;
      if (Vector3::Dot(n, out) <= 0) ++inward;
    }
    EXPECT_EQ(inward, 0);
    EXPECT_EQ(degenerate, 0);
  }
}

// Closed: every edge of a closed mesh is shared by exactly two triangles, once each way.
TEST(UnitMeshes, TheSolidsAreClosed) {
  for (const UnitMesh mesh : {UnitMesh::Box, UnitMesh::Sphere, UnitMesh::Cylinder}) {
    SCOPED_TRACE(static_cast<int>(mesh));
    const engine::UnitMeshData m = engine::MakeUnitMesh(mesh);
    // Vertices at one place count as one (faces have their own corners).
    std::map<std::tuple<long, long, long>, int> ids;
    const auto id = [&](std::uint16_t i) {
      const Vector3 p = VertexAt(m, i);
      const auto key = std::make_tuple(std::lround(p.x * 1e4), std::lround(p.y * 1e4), std::lround(p.z * 1e4));
      return ids.emplace(key, static_cast<int>(ids.size())).first->second;
    };
    std::map<std::pair<int, int>, int> edges;
    for (std::size_t t = 0; t < m.indices.size(); t += 3)
      for (int e = 0; e < 3; ++e) ++edges[{id(m.indices[t + e]), id(m.indices[t + (e + 1) % 3])}];
    int open = 0;
    for (const auto& [edge, count] : edges)
      if (count != 1 || edges.count({edge.second, edge.first}) == 0 || edges.at({edge.second, edge.first}) != 1) ++open;
    EXPECT_EQ(open, 0);
  }
}

}  // namespace
