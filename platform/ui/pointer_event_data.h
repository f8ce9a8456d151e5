#pragma once
// PointerEventData: one pointer event as the UI input module hands it to a handler. Positions
// and deltas are screen pixels (origin at the bottom-left, y up). A plain value: handlers may
// keep copies.

#include "platform/core/game_object.h"
#include "platform/core/math.h"
#include "platform/core/ref.h"

namespace engine {

struct PointerEventData {
  int pointerId = 0;
  Vector2 position;       // where the pointer is now
  Vector2 pressPosition;  // where it went down
  Vector2 delta;          // movement since the previous event of this pointer
  Ref<GameObject> hitObject;    // the raycast target under the pointer now; absent over nothing
  Ref<GameObject> pressObject;  // the raycast target it went down on
};

}  // namespace engine
