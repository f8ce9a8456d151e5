/*
 * Ends the level when a runner enters the trigger. Start finds the level and gathers the animation
 * drivers; each entry by a runner gathers the player and opponents afresh, then _isFall selects
 * one of two endings. Both disable the runners, reset the panel and ask the level to complete
 * after the delay, while the finish ending also starts the animations, moves to the ending camera
 * and changes the player's body state.
 */
#include "track/finish_line_behaviour.h"

#include "platform/core/world.h"
#include "platform/physics/layer_mask.h"
#include "track/animation_controller.h"
#include "track/camera_controller.h"
#include "track/enemy_controller.h"
#include "track/level_behaviour.h"
#include "track/player_controller.h"
#include "track/transform_panel_behaviour.h"

#if RUNNER_CREATIVE_TOOLS
#include "track/creative_controller.h"
#endif

void FinishLineBehaviour::Start() {
  _levelBehaviour = world().FindObjectOfType<LevelBehaviour>();
  SetAnimationControllerList();
}

void FinishLineBehaviour::OnEnable() {
#if RUNNER_CREATIVE_TOOLS
  // Another runner model may have been switched in.
  charTypeChanged_ = CreativeController::CharTypeChanged.Connect([this] { SetAnimationControllerList(); });
#endif
}

// The handler holds a bare this pointer, so the connection must not outlast the component. Without
// the creative tools nothing was connected.
void FinishLineBehaviour::OnDisable() { charTypeChanged_.Reset(); }

void FinishLineBehaviour::SetAnimationControllerList() {
  // Emptied first, so gathering again after a model swap replaces the drivers instead of listing
  // them twice.
  _animationControllerList.clear();
  for (AnimationController* anim : world().FindObjectsOfType<AnimationController>())
    _animationControllerList.emplace_back(anim);
}

void FinishLineBehaviour::OnTriggerEnter(engine::Collider& other) {
  if (other.gameObject().layer() != engine::LayerMask::NameToLayer("Character")) return;
  // Looked up at entry and not in Start, so the endings act on the runners found in the world now.
  _playerController = world().FindObjectOfType<PlayerController>();
  _enemyControllerArray.clear();
  for (EnemyController* enemy : world().FindObjectsOfType<EnemyController>()) _enemyControllerArray.emplace_back(enemy);
  if (_isFall) {
    if (other.CompareTag("Player")) EndLevelByFalling();
    return;
  }
  EndLevel(other);
}

void FinishLineBehaviour::EndLevel(engine::Collider& other) {
  const bool isPlayer = other.CompareTag("Player");
  // Tested before anything changes, so a collider on the right layer with neither tag leaves the
  // level running.
  if (!isPlayer && !other.CompareTag("Enemy")) return;
  DisableCharControllers();
  StartEndingAnimations(other);
  if (CameraController* cameras = CameraController::Instance()) cameras->PrioritizeEndingCam();
  // The player's runner no longer hears the panel, so it is told directly.
  if (PlayerController* player = _playerController.Get()) player->ChangeState(CharacterState::Skinny);
  if (TransformPanelBehaviour* panel = TransformPanelBehaviour::Instance()) panel->ResetTransformPanel(false);
  if (LevelBehaviour* level = _levelBehaviour.Get()) level->Complete(isPlayer, kCompleteDelay);
}

void FinishLineBehaviour::EndLevelByFalling() {
  DisableCharControllers();
  if (TransformPanelBehaviour* panel = TransformPanelBehaviour::Instance()) panel->ResetTransformPanel(false);
  if (LevelBehaviour* level = _levelBehaviour.Get()) level->Complete(false, kCompleteDelay);
}

// Works on the references OnTriggerEnter gathers, so an ending called directly needs them filled
// beforehand.
void FinishLineBehaviour::DisableCharControllers() {
  if (PlayerController* player = _playerController.Get()) player->SetEnabled(false);
  for (const auto& enemy : _enemyControllerArray)
    if (EnemyController* e = enemy.Get()) e->SetEnabled(false);
}

void FinishLineBehaviour::StartEndingAnimations(engine::Collider& other) {
  for (const auto& driver : _animationControllerList) {
    AnimationController* anim = driver.Get();
    if (anim == nullptr) continue;
    // Compares the objects themselves: the driver must sit on the same object as the entering
    // collider to count as the winner.
    if (&anim->gameObject() == &other.gameObject())
      anim->StartDancing();
    else
      anim->StartCrying();
  }
}
