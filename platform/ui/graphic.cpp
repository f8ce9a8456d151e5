/*
 * Looks up the graphic's rect transform and canvas on each call, so the answers stay right after
 * re-parenting, and logs an error on waking if the transform is a plain one.
 */
#include "platform/ui/graphic.h"

#include "platform/core/game_object.h"
#include "platform/core/log.h"
#include "platform/ui/canvas.h"
#include "platform/ui/rect_transform.h"

namespace engine {

RectTransform* Graphic::rectTransform() const { return dynamic_cast<RectTransform*>(&transform()); }

Canvas* Graphic::canvas() const { return gameObject().GetComponentInParent<Canvas>(); }

void Graphic::Awake() {
  if (rectTransform() == nullptr)
    Log::Error("Graphic: '" + name() +
               "' has no RectTransform, so it is not drawn and catches no pointer; make its object "
               "with CreateGameObject<RectTransform>");
}

}  // namespace engine
