#pragma once
// Canvas: the root of a piece of UI drawn over the screen. A root canvas (no canvas above it)
// keeps its RectTransform on the screen: pivot in the middle, the screen's size, its lower-left
// corner at the screen's, unrotated and unscaled, so one unit below it is one screen pixel. It
// follows Screen resizes at once.
//
// Draw order: root canvases by sorting order (ties: the canvas made first is drawn first), and
// inside a canvas in hierarchy order, parents before children and siblings in sibling order, so
// later siblings and children are on top. A nested canvas with overrideSorting draws its subtree
// at its own sorting order. A disabled canvas hides its subtree.

#include <vector>

#include "platform/core/component.h"
#include "platform/core/event.h"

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
  ScopedSubscription screenSubscription_;  // while enabled
};

}  // namespace engine
