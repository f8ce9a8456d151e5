/*
 * Holds a primitive's shape, local box and material, and derives its radius, height and bounds
 * from them on each call, so no setter has to refresh anything. The world box is built from the
 * local one. The material pointer stays shared until material() swaps in a private copy.
 */
#include "platform/render/mesh_renderer.h"

#include <algorithm>
#include <sstream>
#include <utility>

#include "platform/core/log.h"
#include "platform/core/transform.h"

namespace engine {

namespace {
void Warn(const MeshRenderer& r, const std::string& text) { Log::Warning("MeshRenderer '" + r.name() + "': " + text); }
}  // namespace

void MeshRenderer::SetCenter(Vector3 center) {
  if (!center.IsFinite()) {
    Warn(*this, "SetCenter: the centre is not finite; it stays where it was");
    return;
  }
  center_ = center;
}

void MeshRenderer::SetSize(Vector3 size) {
  // NaN is not below zero, so only the finite test catches it; zero passes.
  if (!size.IsFinite() || size.x < 0 || size.y < 0 || size.z < 0) {
    std::ostringstream text;
    text << "SetSize: " << size << " is not a size (each part finite and zero or more); it stays " << size_;
    Warn(*this, text.str());
    return;
  }
  size_ = size;
}

float MeshRenderer::radius() const {
  switch (shape_) {
    case PrimitiveShape::Capsule:
    case PrimitiveShape::Cylinder:
      return std::min(size_.x, size_.z) * 0.5f;
    case PrimitiveShape::Sphere:
      return std::min({size_.x, size_.y, size_.z}) * 0.5f;
    case PrimitiveShape::Box:
    case PrimitiveShape::Plane:
      break;
  }
  return 0;
}

float MeshRenderer::height() const { return shape_ == PrimitiveShape::Plane ? 0.0f : size_.y; }

void MeshRenderer::SetSharedMaterial(std::shared_ptr<Material> material) {
  material_ = std::move(material);
  // Without this reset, the next material() would hand out the newly shared material for editing
  // instead of copying it.
  ownMaterial_ = false;
}

Material& MeshRenderer::material() {
  if (!ownMaterial_) {
    material_ = material_ != nullptr ? std::make_shared<Material>(*material_) : std::make_shared<Material>();
    material_->SetName(material_->name() + " (Instance)");
    ownMaterial_ = true;
  }
  return *material_;
}

Bounds MeshRenderer::localBounds() const {
  Vector3 half = size_ * 0.5f;
  // SetSize keeps a plane's y, so it is dropped here and returns if the shape changes.
  if (shape_ == PrimitiveShape::Plane) half.y = 0;
  return {center_, half};
}

// The eight corners of the local box through the transform: exact for boxes, and the box that
// holds the round shapes however they are turned.
Bounds MeshRenderer::bounds() const {
  const Bounds local = localBounds();
  const Matrix4x4 m = transform().localToWorldMatrix();
  const Vector3 c = m.MultiplyPoint(local.center);
  const Vector3 ax = m.MultiplyVector({local.extents.x, 0, 0});
  const Vector3 ay = m.MultiplyVector({0, local.extents.y, 0});
  const Vector3 az = m.MultiplyVector({0, 0, local.extents.z});
  // Absolute values keep opposing axes from cancelling: half extents (2, 1, 0.5) turned 45 degrees
  // about Y reach 1.41 + 0.35 = 1.77 along x.
  const Vector3 e{std::abs(ax.x) + std::abs(ay.x) + std::abs(az.x), std::abs(ax.y) + std::abs(ay.y) + std::abs(az.y),
                  std::abs(ax.z) + std::abs(ay.z) + std::abs(az.z)};
  return {c, e};
}

}  // namespace engine
