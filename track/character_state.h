#pragma once
// CharacterState: the runner's body state. The panel buttons, every area's demanded state, the
// opponent's choice and the animation layers all speak it; templates name it "Skinny", "Fit", "Fat".
//
//   if (runner.GetCurrentState() == CharacterState::Fat) ...

#include <cstdint>
#include <string_view>

enum class CharacterState : std::int32_t { Skinny = 0, Fit = 1, Fat = 2 };

// "Skinny", "Fit", "Fat"; "Unknown" for a value outside the three.
[[nodiscard]] std::string_view ToString(CharacterState state);
