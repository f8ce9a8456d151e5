#pragma once
// SystemCursor: what the game asks of the desktop's own mouse cursor, and where the mouse is.
// The platform has no cursor of its own yet: the desktop window reads visible() and writes
// SetPosition each frame; headless and in tests these are plain values.
//
//   SystemCursor::SetVisible(false);            // a drawn cursor takes over
//   engine::Vector2 at = SystemCursor::position();  // pixels, lower-left origin, y up

#include "platform/core/math.h"

class SystemCursor {
 public:
  [[nodiscard]] static bool visible() { return visible_; }
  static void SetVisible(bool visible) { visible_ = visible; }
  // The mouse in screen pixels.
  [[nodiscard]] static engine::Vector2 position() { return position_; }
  static void SetPosition(engine::Vector2 pixels) { position_ = pixels; }

  static void ResetForTesting() {
    visible_ = true;
    position_ = {};
  }

 private:
  static inline bool visible_ = true;
  static inline engine::Vector2 position_;
};
