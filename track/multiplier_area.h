#pragma once
// MultiplierArea: a marker the level designer places on the track; it does nothing itself.

#include "platform/core/component.h"

class MultiplierArea : public engine::Component {};
