/*
 * Plays a character's animations through an engine::Animator: one bool parameter at a time marks
 * the current animation, and layer weights choose the Skinny, Fit or Fat layer. Layer indices are
 * looked up by name and kept, from Start or from the first query that finds a controller. Both
 * layer updates and the length query share _currentLayerIndex.
 */
#include "track/animation_controller.h"

#include "track/level_behaviour.h"

void AnimationController::Awake() {
  if (!_animator) _animator = GetComponent<engine::Animator>();
}

void AnimationController::OnEnable() {
  // The callback holds this, so the connection is kept while the component is enabled and dropped
  // in OnDisable.
  raceStarted_ = LevelBehaviour::RaceStarted.Connect([this] { StartRunning(); });
}

void AnimationController::OnDisable() { raceStarted_.Reset(); }

void AnimationController::Start() { ResolveLayers(); }

void AnimationController::ResolveLayers() {
  if (layersResolved_) return;
  engine::Animator* animator = _animator.Get();
  // Without a controller there are no layers to find yet; a later call looks again.
  if (animator == nullptr || animator->controller() == nullptr) return;
  _skinnyLayerIndex = animator->GetLayerIndex("Skinny Layer");
  _fitLayerIndex = animator->GetLayerIndex("Fit Layer");
  _fatLayerIndex = animator->GetLayerIndex("Fat Layer");
  layersResolved_ = true;
}

void AnimationController::StartNewAnimation(int id) {
  engine::Animator* animator = _animator.Get();
  if (animator == nullptr) return;
  // 0 means that nothing has been started yet. Clearing before setting leaves the bool on even
  // when the same id is started again.
  if (_currentAnimationHash != 0) animator->SetBool(_currentAnimationHash, false);
  _currentAnimationHash = id;
  animator->SetBool(id, true);
}

void AnimationController::SetTrigger(int id) {
  if (engine::Animator* animator = _animator.Get()) animator->SetTrigger(id);
}

int AnimationController::GetLayerIndexByCharacterState(CharacterState state) {
  ResolveLayers();
  switch (state) {
    case CharacterState::Fit: return _fitLayerIndex;
    case CharacterState::Fat: return _fatLayerIndex;
    default: return _skinnyLayerIndex;
  }
}

void AnimationController::UpdateLayer(CharacterState state) {
  engine::Animator* animator = _animator.Get();
  if (animator == nullptr) return;
  // Layer 0 is left at its weight; another layer is emptied before the new one is filled.
  if (_currentLayerIndex != 0) animator->SetLayerWeight(_currentLayerIndex, 0);
  switch (state) {
    case CharacterState::Skinny:
    case CharacterState::Fit:
    case CharacterState::Fat: _currentLayerIndex = GetLayerIndexByCharacterState(state); break;
  }
  animator->SetLayerWeight(_currentLayerIndex, 1);
}

void AnimationController::UpdateLayerSmooth(CharacterState state, float weight) {
  engine::Animator* animator = _animator.Get();
  if (animator == nullptr) return;
  const int target = GetLayerIndexByCharacterState(state);
  if (target == _currentLayerIndex) return;
  // A weight of 0.3 leaves the old layer at 0.7. The target becomes current at exactly 1, so a
  // blend has to end with that value.
  animator->SetLayerWeight(_currentLayerIndex, 1 - weight);
  animator->SetLayerWeight(target, weight);
  if (weight == 1.0f) _currentLayerIndex = target;
}

float AnimationController::GetCurrentAnimationLength() const {
  const engine::Animator* animator = _animator.Get();
  return animator != nullptr ? animator->GetCurrentStateInfo(_currentLayerIndex).length : 0.0f;
}
