/*
 * Maps a body state to static text, so the returned view never dangles.
 */
#include "track/character_state.h"

std::string_view ToString(CharacterState state) {
  switch (state) {
    case CharacterState::Skinny: return "Skinny";
    case CharacterState::Fit: return "Fit";
    case CharacterState::Fat: return "Fat";
  }
  return "Unknown";
}
