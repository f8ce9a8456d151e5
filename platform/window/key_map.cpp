/*
 * Translates SDL scancodes into the engine's key codes through a single switch that keeps no
 * state.
 */
#include "platform/window/key_map.h"

#include <SDL.h>

namespace engine {

// Scancodes name a key's position, not its printed letter, so W, A, S and D keep their places on
// other layouts: on a French keyboard the key marked Z gives W.
KeyCode KeyFromScancode(int scancode) {
  switch (static_cast<SDL_Scancode>(scancode)) {
    case SDL_SCANCODE_LEFT: return KeyCode::LeftArrow;
    case SDL_SCANCODE_RIGHT: return KeyCode::RightArrow;
    case SDL_SCANCODE_UP: return KeyCode::UpArrow;
    case SDL_SCANCODE_DOWN: return KeyCode::DownArrow;
    case SDL_SCANCODE_1: return KeyCode::Alpha1;
    case SDL_SCANCODE_2: return KeyCode::Alpha2;
    case SDL_SCANCODE_3: return KeyCode::Alpha3;
    case SDL_SCANCODE_SPACE: return KeyCode::Space;
    case SDL_SCANCODE_ESCAPE: return KeyCode::Escape;
    case SDL_SCANCODE_AC_BACK: return KeyCode::Escape;  // the phone's back button
    case SDL_SCANCODE_RETURN: return KeyCode::Return;
    // Both enter keys give Return, so callers can't tell them apart.
    case SDL_SCANCODE_KP_ENTER: return KeyCode::Return;
    case SDL_SCANCODE_A: return KeyCode::A;
    case SDL_SCANCODE_D: return KeyCode::D;
    case SDL_SCANCODE_S: return KeyCode::S;
    case SDL_SCANCODE_W: return KeyCode::W;
    case SDL_SCANCODE_P: return KeyCode::P;
    case SDL_SCANCODE_C: return KeyCode::C;
    case SDL_SCANCODE_K: return KeyCode::K;
    case SDL_SCANCODE_L: return KeyCode::L;
    case SDL_SCANCODE_F5: return KeyCode::F5;
    case SDL_SCANCODE_F6: return KeyCode::F6;
    case SDL_SCANCODE_F7: return KeyCode::F7;
    // A key without a case above reads as None, so a newly used key needs its own line.
    default: return KeyCode::None;
  }
}

}  // namespace engine
