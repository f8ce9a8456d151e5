#pragma once
// The moves the low ceiling and the tight corridor share: the runner passes slowly, is pushed back
// on a wrong state, and under the obstacle only Skinny moves on.

#include "track/character_state.h"

class AnimationController;
class CharController;
class ObstacleCamStartBehaviour;

namespace narrow_passage {

constexpr float kPassSpeed = 2;         // units per second under the obstacle
constexpr float kPushBackSeconds = 2;   // game seconds of the push-back

// Speed 2; the player's runner (tagged "Player") also gets the obstacle camera, when there is one.
void Enter(CharController& runner, ObstacleCamStartBehaviour* camera);
// A 2 s push-back with the bump animation.
void BumpBack(CharController& runner, AnimationController* driver);
// Skinny passes at 2, any other state halts (0).
void FollowState(CharController* runner, CharacterState state);

}  // namespace narrow_passage
