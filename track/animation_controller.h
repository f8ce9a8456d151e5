#pragma once
// AnimationController: one call per gait or action of a runner, driving its animator's named
// parameters, and the three body-state layers "Skinny Layer", "Fit Layer" and "Fat Layer" whose
// weights follow the body state. Gaits are booleans of which one is on at a time; actions are
// triggers that leave the gait alone. Every runner starts its run animation when the race starts.
//
//   anim.StartCrawling();                          // "IsCrawling" on, the previous gait off
//   anim.TriggerBumpWall();                        // one-shot, the crawl stays
//   anim.UpdateLayerSmooth(CharacterState::Fat, w); // one step of a layer cross-fade

#include "platform/anim/animator.h"
#include "platform/core/component.h"
#include "platform/core/event.h"
#include "platform/core/ref.h"
#include "platform/resources/template_registry.h"
#include "track/character_state.h"

class AnimationController : public engine::Component {
 public:
  // Parameter ids, from the names the animator controllers use.
  static constexpr int IsRunningHash = engine::Animator::StringToHash("IsRunning");
  static constexpr int IsCrawlingHash = engine::Animator::StringToHash("IsCrawling");
  static constexpr int IsFallingHash = engine::Animator::StringToHash("IsFalling");
  static constexpr int IsDancingHash = engine::Animator::StringToHash("IsDancing");
  static constexpr int IsCryingHash = engine::Animator::StringToHash("IsCrying");
  static constexpr int IsSideSteppingHash = engine::Animator::StringToHash("IsSideStepping");
  static constexpr int IsMonkeyBarMovingHash = engine::Animator::StringToHash("IsMonkeyBarMoving");
  static constexpr int IsCatwalkingHash = engine::Animator::StringToHash("IsCatwalking");
  static constexpr int IsRollingHash = engine::Animator::StringToHash("IsRolling");
  static constexpr int IsStompingHash = engine::Animator::StringToHash("IsStomping");
  static constexpr int TriggerJumpingHash = engine::Animator::StringToHash("TriggerJumping");
  static constexpr int TriggerBumpWallHash = engine::Animator::StringToHash("TriggerBumpWall");
  static constexpr int TriggerPunchingHash = engine::Animator::StringToHash("TriggerPunching");
  static constexpr int TriggerHeadbuttingHash = engine::Animator::StringToHash("TriggerHeadbutting");
  static constexpr int TriggerRollingHash = engine::Animator::StringToHash("TriggerRolling");

  void StartRunning() { StartNewAnimation(IsRunningHash); }
  void StartCrawling() { StartNewAnimation(IsCrawlingHash); }
  void StartFalling() { StartNewAnimation(IsFallingHash); }
  void StartDancing() { StartNewAnimation(IsDancingHash); }
  void StartCrying() { StartNewAnimation(IsCryingHash); }
  void StartSideStepping() { StartNewAnimation(IsSideSteppingHash); }
  void StartMonkeyBarMoving() { StartNewAnimation(IsMonkeyBarMovingHash); }
  void StartCatwalking() { StartNewAnimation(IsCatwalkingHash); }
  void StartRolling() { StartNewAnimation(IsRollingHash); }
  void StartStomping() { StartNewAnimation(IsStompingHash); }

  void TriggerJumping() { SetTrigger(TriggerJumpingHash); }
  void TriggerBumpWall() { SetTrigger(TriggerBumpWallHash); }
  void TriggerPunching() { SetTrigger(TriggerPunchingHash); }
  void TriggerHeadbutting() { SetTrigger(TriggerHeadbuttingHash); }
  void TriggerRolling() { SetTrigger(TriggerRollingHash); }

  // The state's layer gets full weight at once and the previous one none (the base layer, 0, is
  // never zeroed).
  void UpdateLayer(CharacterState state);
  // One step of a cross-fade towards the state's layer: the current layer weighs 1 - weight, the
  // target `weight` (0 to 1); at exactly 1 the target becomes the current layer.
  void UpdateLayerSmooth(CharacterState state, float weight);
  // Fit and Fat their layers; anything else the Skinny layer.
  [[nodiscard]] int GetLayerIndexByCharacterState(CharacterState state);
  // Seconds of the state playing in the current body-state layer.
  [[nodiscard]] float GetCurrentAnimationLength() const;

  [[nodiscard]] engine::Animator* animator() const { return _animator.Get(); }
  [[nodiscard]] int currentAnimationHash() const { return _currentAnimationHash; }
  [[nodiscard]] int currentLayerIndex() const { return _currentLayerIndex; }

  static void DescribeTemplate(engine::ComponentFields<AnimationController>& f) {
    f.Field("_animator", &AnimationController::_animator);
  }

  engine::Ref<engine::Animator> _animator;  // found on the object when not set

 protected:
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void Start() override;

 private:
  void StartNewAnimation(int id);
  void SetTrigger(int id);
  // Looks the body-state layers up by name once the animator has a controller.
  void ResolveLayers();

  int _currentAnimationHash = 0;  // the gait boolean that is on; 0: none
  int _currentLayerIndex = 0;     // the body-state layer at full weight
  int _skinnyLayerIndex = 0;
  int _fitLayerIndex = 0;
  int _fatLayerIndex = 0;
  bool layersResolved_ = false;
  engine::ScopedSubscription raceStarted_;
};
