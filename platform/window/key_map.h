#pragma once
// KeyFromScancode: the game's key for an SDL scancode (the key's place on the keyboard, so the
// lane keys stay where they are on every layout). KeyCode::None for keys the game does not use.
//
//   engine::KeyFromScancode(SDL_SCANCODE_LEFT);  // KeyCode::LeftArrow

#include "platform/device/platform_event.h"

namespace engine {

// `scancode` is an SDL_Scancode; an int here so that callers need not include SDL.
[[nodiscard]] KeyCode KeyFromScancode(int scancode);

}  // namespace engine
