#pragma once
// Input: the keyboard as game code reads it during a frame, and the pointer events waiting for
// the UI. BackendEventsModule fills it at the input phase of every frame from the backend's
// events, so what Update and later hooks read is the state of this frame.
//
//   const engine::Input& input = world().Module<engine::BackendEventsModule>().input();
//   if (input.GetKeyDown(engine::KeyCode::Space)) Jump();

#include <array>
#include <vector>

#include "platform/device/platform_event.h"

namespace engine {

class Input {
 public:
  // Held down now.
  [[nodiscard]] bool GetKey(KeyCode key) const { return Bit(held_, key); }
  // Went down, or came up, in this frame. A key pressed and released between two frames is
  // both, and not held.
  [[nodiscard]] bool GetKeyDown(KeyCode key) const { return Bit(pressed_, key); }
  [[nodiscard]] bool GetKeyUp(KeyCode key) const { return Bit(released_, key); }

  // The pointer events of this frame, in the order they came; taking empties the queue. The UI's
  // input module takes them at its input phase.
  [[nodiscard]] std::vector<PlatformEvent> TakePointerEvents();
  [[nodiscard]] std::size_t PendingPointerEvents() const { return pointers_.size(); }

  // A new frame: the pressed and released marks of the last one go, and so do pointer events
  // nobody took (a world without UI), so they never pile up.
  void BeginFrame();
  // Keys change state; pointer events join the queue; other kinds are not input and are ignored.
  // A press of a key already held (a key repeat) and a release of a key not held change nothing.
  // With multi-touch off (as the game runs), only the pointer that went down first while none was
  // down is reported until it comes up; other fingers' events are dropped. On at process start.
  void Apply(const PlatformEvent& event);

  static void SetMultiTouchEnabled(bool enabled) { multiTouchEnabled_ = enabled; }
  [[nodiscard]] static bool multiTouchEnabled() { return multiTouchEnabled_; }

 private:
  using Keys = std::array<bool, kKeyCodeCount>;
  static bool Bit(const Keys& keys, KeyCode key) {
    const auto i = static_cast<std::size_t>(key);
    return i < keys.size() && keys[i];
  }

  Keys held_{};
  Keys pressed_{};
  Keys released_{};
  std::vector<PlatformEvent> pointers_;
  int heldPointer_ = -1;  // the one pointer reported while multi-touch is off; -1: none down

  static inline bool multiTouchEnabled_ = true;
};

}  // namespace engine
