#pragma once
// Graphic: the base of what a canvas draws (images, texts): a colour, and whether the element
// catches pointer events (raycast target). A graphic needs a RectTransform; on a plain
// transform it is neither drawn nor hit, and says so once when it wakes.

#include "platform/core/component.h"
#include "platform/core/math.h"

namespace engine {

class Canvas;
class RectTransform;

class Graphic : public Component {
 public:
  [[nodiscard]] Color color() const { return color_; }
  void SetColor(Color color) { color_ = color; }
  [[nodiscard]] bool raycastTarget() const { return raycastTarget_; }
  void SetRaycastTarget(bool on) { raycastTarget_ = on; }

  // Null when the object has a plain transform.
  [[nodiscard]] RectTransform* rectTransform() const;
  // The nearest canvas on this object or above it; null outside every canvas.
  [[nodiscard]] Canvas* canvas() const;

 protected:
  Graphic() = default;
  void Awake() override;

 private:
  Color color_ = Color::white();
  bool raycastTarget_ = true;
};

}  // namespace engine
