#pragma once
// Canvas: the root of a piece of UI drawn over the screen. A root canvas (no canvas above it)
// keeps its RectTransform on the screen: pivot in the middle, the screen's size, its lower-left
// corner at the screen's, unrotated and unscaled, so one unit below it is one screen pixel. It
// follows Screen resizes at once.
//
// With a reference resolution (the screen the UI was laid out for, 1080 x 1920 for the phone)
// a root canvas scales instead: s = min(screen width / reference width, screen height /
// reference height), so the whole reference area always fits and the longer side of the screen
// gains room. Its rectangle is then the screen's size divided by s and its scale is s, its
// lower-left corner still the screen's. Nested canvases ignore the setting.
//
// Draw order: root canvases by sorting order (ties: the canvas made first is drawn first), and
// inside a canvas in hierarchy order, parents before children and siblings in sibling order, so
// later siblings and children are on top. A nested canvas with overrideSorting draws its subtree
// at its own sorting order. A disabled canvas hides its subtree.

#include <vector>

#include "platform/core/component.h"
#include "platform/core/event.h"
#include "platform/core/math.h"

namespace engine {

class Graphic;
class RectTransform;
class World;

class Canvas : public Component {
 public:
  [[nodiscard]] int sortingOrder() const { return sortingOrder_; }
  void SetSortingOrder(int order) { sortingOrder_ = order; }
  // Only for nested canvases: draw this subtree at this canvas's own sorting order.
  [[nodiscard]] bool overrideSorting() const { return overrideSorting_; }
  void SetOverrideSorting(bool on) { overrideSorting_ = on; }
  // Reference pixels (width, height); zero, the default, keeps one unit a screen pixel. Sizes
  // with a side that is negative, zero or not finite are refused with a warning.
  [[nodiscard]] Vector2 referenceResolution() const { return referenceResolution_; }
  void SetReferenceResolution(Vector2 resolution);

  [[nodiscard]] bool isRootCanvas() const;
  [[nodiscard]] Canvas* rootCanvas();
  [[nodiscard]] RectTransform* rectTransform() const;

  // Every graphic the canvases of the world draw, back to front: active and enabled, on a
  // RectTransform, under enabled canvases. The renderer draws them in this order and pointer
  // raycasts read it from the front.
  [[nodiscard]] static std::vector<Graphic*> GraphicsInDrawOrder(const World& world);

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  void FitToScreen();

  int sortingOrder_ = 0;
  bool overrideSorting_ = false;
  Vector2 referenceResolution_;
  ScopedSubscription screenSubscription_;  // while enabled
};

}  // namespace engine
