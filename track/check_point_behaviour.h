#pragma once
// CheckPointBehaviour: a trigger on the track that the opponent remembers as it runs through, and
// the place it is put back at when it falls off.

#include "platform/core/component.h"
#include "platform/core/ref.h"
#include "platform/core/transform.h"
#include "platform/resources/template_registry.h"

class EnemyController;

class CheckPointBehaviour : public engine::Component {
 public:
  // Puts the opponent at _spawnTransform's position, running: its mover and component go off
  // and on again around the move.
  void SpawnEnemy(EnemyController& enemyController);

  static void DescribeTemplate(engine::ComponentFields<CheckPointBehaviour>& f) {
    f.Field("_spawnTransform", &CheckPointBehaviour::_spawnTransform);
  }

  engine::Ref<engine::Transform> _spawnTransform;

 protected:
  // An object tagged "Enemy" (or its parent's opponent) records this checkpoint.
  void OnTriggerEnter(engine::Collider& other) override;
};
