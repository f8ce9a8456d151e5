#pragma once
// FinishLineBehaviour: a finish trigger. A runner on the "Character" layer that enters ends the
// level: tagged "Player", the player wins; tagged "Enemy", the opponent won and the player lost.
// Everyone freezes, the winner dances and the others cry, the ending camera takes over and the
// level completes 0.2 s of real time later. With _isFall set it is a fall catcher under the
// track instead: only the player falling in ends the level, as lost.

#include <vector>

#include "platform/core/component.h"
#include "platform/core/event.h"
#include "platform/core/ref.h"
#include "platform/physics/collider.h"
#include "platform/resources/template_registry.h"

class AnimationController;
class EnemyController;
class LevelBehaviour;
class PlayerController;

class FinishLineBehaviour : public engine::Component {
 public:
  static constexpr float kCompleteDelay = 0.2f;  // seconds of real time before the level's end event

  // Collects every animation driver of the scene again.
  void SetAnimationControllerList();
  void EndLevel(engine::Collider& other);
  void EndLevelByFalling();
  // Disables the player's runner and every opponent.
  void DisableCharControllers();
  // The driver on the entering collider's object dances, every other one cries.
  void StartEndingAnimations(engine::Collider& other);

  static void DescribeTemplate(engine::ComponentFields<FinishLineBehaviour>& f) {
    f.Field("_isFall", &FinishLineBehaviour::_isFall);
  }

  bool _isFall = false;
  engine::Ref<LevelBehaviour> _levelBehaviour;
  engine::Ref<PlayerController> _playerController;
  std::vector<engine::Ref<EnemyController>> _enemyControllerArray;
  std::vector<engine::Ref<AnimationController>> _animationControllerList;

 protected:
  void Start() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnTriggerEnter(engine::Collider& other) override;

 private:
  engine::ScopedSubscription charTypeChanged_;
};
