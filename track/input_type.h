#pragma once
// InputType: how the input controller turns a drag into a direction. Templates name the values
// "LocalJoystick", "ScreenSpace", "ScaledScreenSpace".

#include <cstdint>

enum class InputType : std::int32_t {
  LocalJoystick = 0,      // from where the pointer went down
  ScreenSpace = 1,        // from the middle of the screen
  ScaledScreenSpace = 2,  // the position as a fraction of the screen's size
};
