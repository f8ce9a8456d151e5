#pragma once
// TutorialType: the screen tutorials the tutorial controller can play. Templates name them
// "Tap" and "Drag".

#include <cstdint>

enum class TutorialType : std::int32_t { Tap = 0, Drag = 1 };
