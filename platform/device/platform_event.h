#pragma once
// PlatformEvent: one thing a platform backend reports between frames, in the order it happened:
// a pointer pressed, moved or released, a key pressed or released, the app paused or resumed,
// focus gained or lost, or a request to quit. A backend's poll appends them to a list;
// BackendEventsModule delivers the list at the input phase of the next frame.
//
//   out.push_back(engine::PlatformEvent::PointerDown({540, 960}));
//   out.push_back(engine::PlatformEvent::KeyDown(engine::KeyCode::Space));
//   out.push_back(engine::PlatformEvent::Pause(true));

#include <cstddef>
#include <cstdint>

#include "platform/core/math.h"

namespace engine {

// The keys a desktop player uses: lanes and body states, confirm and back, pause.
enum class KeyCode : std::uint8_t {
  None,
  LeftArrow, RightArrow, UpArrow, DownArrow,
  Alpha1, Alpha2, Alpha3,
  Space, Escape, Return,
  A, D, S, W, P,
  // The creative build's recording keys.
  C, K, L, F5, F6, F7,
};
inline constexpr std::size_t kKeyCodeCount = static_cast<std::size_t>(KeyCode::F7) + 1;

struct PlatformEvent {
  enum class Kind : std::uint8_t { PointerDown, PointerMove, PointerUp, KeyDown, KeyUp, Pause, Focus, Quit };

  Kind kind = Kind::Quit;
  // Pointer events: screen pixels from the lower-left corner, y up (as the UI lays out).
  Vector2 position;
  int pointerId = 0;
  KeyCode key = KeyCode::None;
  // Pause: true when the app goes to the background; Focus: true when it gains focus.
  bool on = false;

  static PlatformEvent PointerDown(Vector2 position, int pointerId = 0) { return Pointer(Kind::PointerDown, position, pointerId); }
  static PlatformEvent PointerMove(Vector2 position, int pointerId = 0) { return Pointer(Kind::PointerMove, position, pointerId); }
  static PlatformEvent PointerUp(Vector2 position, int pointerId = 0) { return Pointer(Kind::PointerUp, position, pointerId); }
  static PlatformEvent KeyDown(KeyCode key) { return PlatformEvent{Kind::KeyDown, {}, 0, key, false}; }
  static PlatformEvent KeyUp(KeyCode key) { return PlatformEvent{Kind::KeyUp, {}, 0, key, false}; }
  static PlatformEvent Pause(bool paused) { return PlatformEvent{Kind::Pause, {}, 0, KeyCode::None, paused}; }
  static PlatformEvent Focus(bool focused) { return PlatformEvent{Kind::Focus, {}, 0, KeyCode::None, focused}; }
  static PlatformEvent Quit() { return PlatformEvent{Kind::Quit, {}, 0, KeyCode::None, false}; }

  [[nodiscard]] bool IsPointer() const { return kind <= Kind::PointerUp; }

 private:
  static PlatformEvent Pointer(Kind kind, Vector2 position, int pointerId) {
    return PlatformEvent{kind, position, pointerId, KeyCode::None, false};
  }
};

}  // namespace engine
