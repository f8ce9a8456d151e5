/*
 * Records the opponent's latest checkpoint in its LastCheckPoint and can put it back at the spawn
 * marker.
 */
#include "track/check_point_behaviour.h"

#include "platform/physics/collider.h"
#include "track/animation_controller.h"
#include "track/enemy_controller.h"

void CheckPointBehaviour::OnTriggerEnter(engine::Collider& other) {
  if (!other.CompareTag("Enemy")) return;
  EnemyController* enemy = other.GetComponent<EnemyController>();
  // The search goes one level up only, not through all ancestors.
  if (enemy == nullptr)
    if (const engine::Transform* parent = other.transform().parent()) enemy = parent->GetComponent<EnemyController>();
  if (enemy != nullptr) enemy->LastCheckPoint = this;
}

void CheckPointBehaviour::SpawnEnemy(EnemyController& enemyController) {
  engine::CharacterController* mover = enemyController.GetCharacterController();
  // Off during the move, because an active character controller can override a position set from
  // outside.
  if (mover != nullptr) mover->SetEnabled(false);
  enemyController.SetEnabled(false);
  // Without a marker the opponent stays where it is, but is still switched back on.
  if (const engine::Transform* spawn = _spawnTransform.Get()) enemyController.transform().SetPosition(spawn->position());
  if (mover != nullptr) mover->SetEnabled(true);
  enemyController.SetEnabled(true);
  if (AnimationController* anim = enemyController.GetAnimationController()) anim->StartRunning();
}
