#pragma once
// SkinnedMeshRenderer: a deformable mesh with named blend shapes and the material it is drawn
// with. Weights run from 0 (the shape has no effect) to 100 (fully applied); a weight outside is
// clamped without a word, so a tween that overshoots lands on the bound. Not-a-number weights and
// indexes out of range are refused with a warning; a read out of range gives 0.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/material.h"
#include "platform/resources/field_codec.h"

namespace engine {

struct BlendShape {
  std::string name;
  float weight = 0;
  static void DescribeTemplate(FieldBuilder<BlendShape>& f) { f.Field("name", &BlendShape::name).Field("weight", &BlendShape::weight); }
};

class SkinnedMeshRenderer final : public Component {
 public:
  static constexpr float kMinBlendShapeWeight = 0;
  static constexpr float kMaxBlendShapeWeight = 100;

  [[nodiscard]] int blendShapeCount() const { return static_cast<int>(shapes_.size()); }
  // The first shape of the name, or -1.
  [[nodiscard]] int GetBlendShapeIndex(std::string_view name) const;
  [[nodiscard]] std::string GetBlendShapeName(int index) const;
  [[nodiscard]] float GetBlendShapeWeight(int index) const;
  void SetBlendShapeWeight(int index, float weight);

  [[nodiscard]] const std::vector<BlendShape>& blendShapes() const { return shapes_; }
  // The mesh's shapes with their starting weights (clamped as above; not-a-number starts at 0,
  // with a warning). A name used twice is reported; lookups by name find the first.
  void SetBlendShapes(std::vector<BlendShape> shapes);

  // The material as authored, possibly shared with other renderers.
  [[nodiscard]] const std::shared_ptr<Material>& sharedMaterial() const { return material_; }
  void SetSharedMaterial(std::shared_ptr<Material> material);
  // This renderer's own material: on first use a copy of the shared one (or a new one when there
  // is none), so changing it leaves the other renderers alone.
  [[nodiscard]] Material& material();

 private:
  [[nodiscard]] bool InRange(int index, const char* operation) const;
  void Warn(const std::string& text) const;

  std::vector<BlendShape> shapes_;
  std::shared_ptr<Material> material_;
  bool ownMaterial_ = false;  // material_ is this renderer's copy
};

}  // namespace engine
