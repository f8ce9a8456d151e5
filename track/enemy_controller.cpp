/*
 * Plays an opponent by adding timed decisions to the shared runner movement. Update moves the
 * runner each frame while the game runs; once the timer is due it calls Decide, then checks the
 * height, so both run at the same pace.
 */
#include "track/enemy_controller.h"

#include "platform/core/random.h"
#include "platform/core/world.h"
#include "platform/physics/collider.h"
#include "platform/physics/physics.h"
#include "track/character_state_collision.h"
#include "track/check_point_behaviour.h"

void EnemyController::Update() {
  if (!_gameRunning) return;
  CharController::Update();
  // Game seconds as a float, like the timer, so a decision due now is not put off by rounding.
  const auto now = static_cast<float>(world().time().Now());
  if (_timer > now) return;
  // Counted from now, not from the old deadline, so a long frame brings one decision and no
  // catching up: with 0.5, a deadline of 2.0 met at 2.1 becomes 2.6.
  _timer = now + _transformTime;
  Decide();
  if (transform().position().y < kRespawnHeight)
    if (CheckPointBehaviour* checkPoint = LastCheckPoint.Get()) checkPoint->SpawnEnemy(*this);
}

void EnemyController::Decide() {
  const int r = engine::Random::Range(0, 100);
  const CharacterState target =
      _IQ > static_cast<float>(r) ? GetNextObstacleState() : _states[static_cast<std::size_t>(engine::Random::Range(0, 3))];
  const CharacterState current = GetCurrentState();
  if (target == current) return;
  // One step towards the target per decision.
  const bool up = current == CharacterState::Skinny || (current == CharacterState::Fit && target == CharacterState::Fat);
  // Skinny can only go up and Fat only down, so the target matters just for Fit: Fit to Skinny
  // passes false.
  ChangeCharacterState(up);
}

CharacterState EnemyController::GetNextObstacleState() const {
  engine::RaycastHit hit;
  if (engine::Physics::Raycast(transform().position(), engine::Vector3::forward(), kLookAheadDistance,
                               _obstacleCheckerMask, hit) &&
      hit.collider != nullptr)
    if (const auto* area = hit.collider->GetComponent<CharacterStateCollision>()) return area->_needCharacterState;
  // Equals what Decide reads as current, so finding no area means no change.
  return GetCurrentState();
}
