#pragma once
// EnemyController: the AI opponent. It runs with the runner's movement and every _transformTime
// seconds of game time decides a body state: with a chance of _IQ percent it looks 10 units ahead
// along +Z for a state-testing area and takes the state it demands, otherwise it picks one of
// the three at random; it then steps once towards that state (Skinny to Fat takes two decisions).
// On a decision frame, an opponent fallen below a height of -10 is put back at its last checkpoint.

#include <vector>

#include "platform/core/ref.h"
#include "platform/physics/layer_mask.h"
#include "track/char_controller.h"

class CheckPointBehaviour;

class EnemyController : public CharController {
 public:
  static constexpr float kLookAheadDistance = 10.0f;  // world units
  static constexpr float kRespawnHeight = -10.0f;     // world units

  // Fat, Fit, Skinny: what a random decision picks from.
  static inline const std::vector<CharacterState> _states{CharacterState::Fat, CharacterState::Fit,
                                                          CharacterState::Skinny};

  static void DescribeTemplate(engine::ComponentFields<EnemyController>& f) {
    f.Field("_obstacleCheckerMask", &EnemyController::_obstacleCheckerMask)
        .Field("_transformTime", &EnemyController::_transformTime)
        .Field("_IQ", &EnemyController::_IQ);
  }

  engine::LayerMask _obstacleCheckerMask;  // what the look-ahead ray may hit
  float _transformTime = 0.5f;             // seconds of game time between decisions
  float _IQ = 80;                          // percent of decisions that look ahead
  engine::Ref<CheckPointBehaviour> LastCheckPoint;
  float _timer = 0;  // game seconds of the next decision

  // The state the area ahead demands, or the current state when there is none within reach.
  [[nodiscard]] CharacterState GetNextObstacleState() const;

 protected:
  void Update() override;

 private:
  void Decide();
};
