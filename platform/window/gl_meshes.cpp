/*
 * Builds the unit shapes as indexed triangles on the CPU and keeps a GL copy of each for instanced
 * drawing. The shape functions feed a Builder, which hands out indices as positions arrive. The
 * GlUnitMeshes constructor uploads the results once, into one vertex array per mesh, and Bind
 * later aims that array's instance attributes at a place in the caller's buffer.
 */
#include "platform/window/gl_meshes.h"

#include <epoxy/gl.h>

#include <cmath>

#include "platform/core/math.h"

namespace engine {
namespace {

// Enough facets to read as round from the track's camera, few enough for a few hundred a frame.
constexpr int kSphereSegments = 16;
constexpr int kSphereRings = 12;
constexpr int kCylinderSegments = 24;

class Builder {
 public:
  // The new index is the float count over three, less one: the third vertex leaves 9 floats, so it
  // gets 2. Indices are 16 bits, so a mesh must stay within 65536 vertices.
  std::uint16_t Vertex(Vector3 p) {
    data_.positions.insert(data_.positions.end(), {p.x, p.y, p.z});
    return static_cast<std::uint16_t>(data_.positions.size() / 3 - 1);
  }
  void Triangle(std::uint16_t a, std::uint16_t b, std::uint16_t c) { data_.indices.insert(data_.indices.end(), {a, b, c}); }
  // The square of side 1 centred at n / 2, spanned by u and v, with u x v = n facing out.
  void Face(Vector3 n, Vector3 u, Vector3 v) {
    // With n = x, u = y and v = z, a, b and d are (0.5, -0.5, -0.5), (0.5, 0.5, -0.5) and (0.5,
    // 0.5, 0.5); (b - a) x (d - a) then points along +x, outward.
    const Vector3 c = n * 0.5f;
    const std::uint16_t a = Vertex(c + (-u - v) * 0.5f), b = Vertex(c + (u - v) * 0.5f);
    const std::uint16_t d = Vertex(c + (u + v) * 0.5f), e = Vertex(c + (-u + v) * 0.5f);
    Triangle(a, b, d);
    Triangle(a, d, e);
  }
  UnitMeshData Take() { return std::move(data_); }

 private:
  UnitMeshData data_;
};

UnitMeshData Box() {
  Builder b;
  const Vector3 x = Vector3::right(), y = Vector3::up(), z = Vector3::forward();
  // Opposite faces swap u and v, since y x z = x but z x y = -x. Faces share no corners, which
  // gives 24 vertices and 36 indices.
  b.Face(x, y, z);
  b.Face(-x, z, y);
  b.Face(y, z, x);
  b.Face(-y, x, z);
  b.Face(z, x, y);
  b.Face(-z, y, x);
  return b.Take();
}

UnitMeshData Sphere() {
  Builder b;
  // Both loops include their end value, so the seam at phi = 2 pi has its own column and each pole
  // is a row of coincident vertices: 13 rows of 17, 221 in all.
  for (int j = 0; j <= kSphereRings; ++j) {
    const float theta = Mathf::PI * static_cast<float>(j) / kSphereRings;
    for (int i = 0; i <= kSphereSegments; ++i) {
      const float phi = 2 * Mathf::PI * static_cast<float>(i) / kSphereSegments;
      b.Vertex({0.5f * std::sin(theta) * std::cos(phi), 0.5f * std::cos(theta), 0.5f * std::sin(theta) * std::sin(phi)});
    }
  }
  const auto at = [](int i, int j) { return static_cast<std::uint16_t>(j * (kSphereSegments + 1) + i); };
  for (int j = 0; j < kSphereRings; ++j)
    for (int i = 0; i < kSphereSegments; ++i) {
      // The triangles that would have no area at the poles are left out.
      if (j != 0) b.Triangle(at(i, j), at(i + 1, j), at(i + 1, j + 1));
      if (j != kSphereRings - 1) b.Triangle(at(i, j), at(i + 1, j + 1), at(i, j + 1));
    }
  return b.Take();
}

UnitMeshData Cylinder() {
  Builder b;
  const auto rim = [](int i, float y) {
    const float phi = 2 * Mathf::PI * static_cast<float>(i) / kCylinderSegments;
    return Vector3{0.5f * std::cos(phi), y, 0.5f * std::sin(phi)};
  };
  for (int i = 0; i < kCylinderSegments; ++i) {
    const std::uint16_t lo0 = b.Vertex(rim(i, -0.5f)), lo1 = b.Vertex(rim(i + 1, -0.5f));
    const std::uint16_t hi0 = b.Vertex(rim(i, 0.5f)), hi1 = b.Vertex(rim(i + 1, 0.5f));
    b.Triangle(lo0, hi1, lo1);
    b.Triangle(lo0, hi0, hi1);
  }
  // The sides used 24 * 4 = 96 vertices, so top is 96, bottom 97 and firstRim 98. Rim vertices
  // then alternate upper and lower, which makes upper(1) 100 and lower(1) 101.
  const std::uint16_t top = b.Vertex({0, 0.5f, 0}), bottom = b.Vertex({0, -0.5f, 0});
  const std::uint16_t firstRim = b.Vertex(rim(0, 0.5f));
  b.Vertex(rim(0, -0.5f));
  for (int i = 1; i <= kCylinderSegments; ++i) {
    b.Vertex(rim(i, 0.5f));
    b.Vertex(rim(i, -0.5f));
  }
  const auto upper = [firstRim](int i) { return static_cast<std::uint16_t>(firstRim + 2 * i); };
  const auto lower = [firstRim](int i) { return static_cast<std::uint16_t>(firstRim + 2 * i + 1); };
  for (int i = 0; i < kCylinderSegments; ++i) {
    b.Triangle(top, upper(i + 1), upper(i));
    b.Triangle(bottom, lower(i), lower(i + 1));
  }
  return b.Take();
}

UnitMeshData Plane() {
  Builder b;
  // A zero normal leaves the square centred on the origin, and forward x right = up makes it wind
  // counter-clockwise seen from above.
  b.Face(Vector3::zero(), Vector3::forward(), Vector3::right());
  return b.Take();
}

}  // namespace

UnitMeshData MakeUnitMesh(UnitMesh mesh) {
  switch (mesh) {
    case UnitMesh::Box: return Box();
    case UnitMesh::Sphere: return Sphere();
    case UnitMesh::Cylinder: return Cylinder();
    case UnitMesh::Plane: return Plane();
  }
  return Box();
}

GlUnitMeshes::GlUnitMeshes() {
  glGenVertexArrays(kMeshCount, vertexArrays_.data());
  glGenBuffers(kMeshCount, vertexBuffers_.data());
  glGenBuffers(kMeshCount, indexBuffers_.data());
  for (int m = 0; m < kMeshCount; ++m) {
    const UnitMeshData data = MakeUnitMesh(static_cast<UnitMesh>(m));
    indexCounts_[m] = static_cast<int>(data.indices.size());
    glBindVertexArray(vertexArrays_[m]);
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffers_[m]);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.positions.size() * sizeof(float)),
                 data.positions.data(), GL_STATIC_DRAW);
    glEnableVertexAttribArray(kPositionLocation);
    glVertexAttribPointer(kPositionLocation, 3, GL_FLOAT, GL_FALSE, 3 * sizeof(float), nullptr);
    // The vertex array records this binding, so a draw needs no separate bind of the index buffer.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffers_[m]);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.indices.size() * sizeof(std::uint16_t)),
                 data.indices.data(), GL_STATIC_DRAW);
    // The model matrix takes four consecutive locations, one per column, and divisor 1 advances
    // them per instance. Their pointers are not set here, so Bind must come before a draw.
    for (unsigned c = 0; c < 4; ++c) {
      glEnableVertexAttribArray(kModelLocation + c);
      glVertexAttribDivisor(kModelLocation + c, 1);
    }
    glEnableVertexAttribArray(kColorLocation);
    glVertexAttribDivisor(kColorLocation, 1);
  }
  glBindVertexArray(0);
}

GlUnitMeshes::~GlUnitMeshes() {
  glDeleteVertexArrays(kMeshCount, vertexArrays_.data());
  glDeleteBuffers(kMeshCount, vertexBuffers_.data());
  glDeleteBuffers(kMeshCount, indexBuffers_.data());
}

void GlUnitMeshes::Bind(UnitMesh mesh, unsigned instanceBuffer, std::size_t firstInstanceByte) const {
  glBindVertexArray(vertexArrays_[static_cast<int>(mesh)]);
  // glVertexAttribPointer captures the buffer bound when it is called, so this bind has to precede
  // the pointers below.
  glBindBuffer(GL_ARRAY_BUFFER, instanceBuffer);
  const auto at = [firstInstanceByte](std::size_t offset) {
    return reinterpret_cast<const void*>(firstInstanceByte + offset);  // NOLINT: GL takes offsets as pointers
  };
  // With firstInstanceByte at 800 (ten instances in), the columns start at 800, 816, 832 and 848
  // and the colour at 864.
  for (unsigned c = 0; c < 4; ++c)
    glVertexAttribPointer(kModelLocation + c, 4, GL_FLOAT, GL_FALSE, sizeof(MeshInstance), at(c * 4 * sizeof(float)));
  glVertexAttribPointer(kColorLocation, 4, GL_FLOAT, GL_FALSE, sizeof(MeshInstance), at(offsetof(MeshInstance, color)));
}

}  // namespace engine
