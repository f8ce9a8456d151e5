/*
 * Keeps a list of named, weighted blend shapes and one material slot. Access by index goes through
 * InRange, which warns on a bad index, while lookup by name returns -1 quietly. Both ways of
 * setting weights keep them finite and within the bounds. The material slot holds either the
 * shared material or this renderer's copy, and ownMaterial_ tells which.
 */
#include "platform/anim/skinned_mesh_renderer.h"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <utility>

#include "platform/core/log.h"

namespace engine {

void SkinnedMeshRenderer::Warn(const std::string& text) const {
  Log::Warning("SkinnedMeshRenderer '" + name() + "': " + text);
}

bool SkinnedMeshRenderer::InRange(int index, const char* operation) const {
  if (index >= 0 && index < blendShapeCount()) return true;
  Warn(std::string(operation) + ": there is no blend shape " + std::to_string(index) + " (it has " +
       std::to_string(blendShapeCount()) + ")");
  return false;
}

int SkinnedMeshRenderer::GetBlendShapeIndex(std::string_view name) const {
  for (std::size_t i = 0; i < shapes_.size(); ++i)
    if (shapes_[i].name == name) return static_cast<int>(i);
  return -1;
}

std::string SkinnedMeshRenderer::GetBlendShapeName(int index) const {
  if (!InRange(index, "GetBlendShapeName")) return {};
  return shapes_[static_cast<std::size_t>(index)].name;
}

float SkinnedMeshRenderer::GetBlendShapeWeight(int index) const {
  if (!InRange(index, "GetBlendShapeWeight")) return 0;
  return shapes_[static_cast<std::size_t>(index)].weight;
}

void SkinnedMeshRenderer::SetBlendShapeWeight(int index, float weight) {
  if (!InRange(index, "SetBlendShapeWeight")) return;
  BlendShape& shape = shapes_[static_cast<std::size_t>(index)];
  // Tested before the clamp, because std::clamp would let not-a-number through; an infinite weight
  // simply lands on a bound.
  if (std::isnan(weight)) {
    std::ostringstream text;
    text << "SetBlendShapeWeight: the weight of '" << shape.name << "' is not a number; it stays " << shape.weight;
    Warn(text.str());
    return;
  }
  shape.weight = std::clamp(weight, kMinBlendShapeWeight, kMaxBlendShapeWeight);
}

void SkinnedMeshRenderer::SetBlendShapes(std::vector<BlendShape> shapes) {
  shapes_ = std::move(shapes);
  for (std::size_t i = 0; i < shapes_.size(); ++i) {
    BlendShape& s = shapes_[i];
    if (std::isnan(s.weight)) {
      Warn("the weight of '" + s.name + "' is not a number; it starts at 0");
      s.weight = 0;
    }
    s.weight = std::clamp(s.weight, kMinBlendShapeWeight, kMaxBlendShapeWeight);
    // The lookup gives the first index of a name, so any other index marks a repeat: in smile,
    // blink, smile the third entry finds 0 instead of 2 and is reported.
    if (GetBlendShapeIndex(s.name) != static_cast<int>(i))
      Warn("two blend shapes are named '" + s.name + "'; the name finds the first");
  }
}

void SkinnedMeshRenderer::SetSharedMaterial(std::shared_ptr<Material> material) {
  material_ = std::move(material);
  // Clearing the flag makes the next material() call copy the new material instead of changing it
  // for everyone who shares it.
  ownMaterial_ = false;
}

Material& SkinnedMeshRenderer::material() {
  if (!ownMaterial_) {
    // The copy replaces the shared pointer in the same slot, so sharedMaterial() returns the copy
    // from here on. A reference returned here stays valid only while something still holds that
    // material, which SetSharedMaterial may end.
    material_ = material_ != nullptr ? std::make_shared<Material>(*material_) : std::make_shared<Material>();
    material_->SetName(material_->name() + " (Instance)");
    ownMaterial_ = true;
  }
  return *material_;
}

}  // namespace engine
