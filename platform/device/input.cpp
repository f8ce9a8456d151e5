/*
 * Turns platform events into key states and a queue of pointer events. BeginFrame must run before
 * the frame's Apply calls, since it clears the marks and the queue. Held keys and the held pointer
 * last across frames.
 */
#include "platform/device/input.h"

#include <utility>

namespace engine {

std::vector<PlatformEvent> Input::TakePointerEvents() { return std::exchange(pointers_, {}); }

void Input::BeginFrame() {
  pressed_ = {};
  released_ = {};
  pointers_.clear();
}

void Input::Apply(const PlatformEvent& event) {
  if (event.IsPointer()) {
    if (!multiTouchEnabled_) {
      if (event.kind == PlatformEvent::Kind::PointerDown) {
        // With pointer 0 held, the press, moves and release of pointer 1 are all dropped.
        if (heldPointer_ >= 0 && heldPointer_ != event.pointerId) return;
        heldPointer_ = event.pointerId;
      } else if (event.pointerId != heldPointer_) {
        return;
      } else if (event.kind == PlatformEvent::Kind::PointerUp) {
        heldPointer_ = -1;
      }
    }
    pointers_.push_back(event);
    return;
  }
  const auto i = static_cast<std::size_t>(event.key);
  if (event.key == KeyCode::None || i >= held_.size()) return;
  if (event.kind == PlatformEvent::Kind::KeyDown && !held_[i]) {
    held_[i] = true;
    pressed_[i] = true;
  } else if (event.kind == PlatformEvent::Kind::KeyUp && held_[i]) {
    held_[i] = false;
    released_[i] = true;
  }
}

}  // namespace engine
