#pragma once
// CharController: moves one runner along the track with the engine's capsule mover once the race
// has started, and owns its body state. A state change takes effect at once (state, speed,
// StateChanged) while the looks morph over 0.25 s (blend shapes, scale, animation layers). The
// obstacle areas switch its movement modes mostly by writing its public fields; each frame the
// first mode that holds runs, in this order: waiting for an elevator, jumping or climbing,
// following a path, (mover off: nothing), pushed back, sliding, punching (standing), running.
//
//   runner.ChangeState(CharacterState::Fat);  // speed is the Fat record's at once
//   runner.AddForce(2);                       // pushed back for 2 s of game time
//
// The player's runner (PlayerController) and the opponent (EnemyController) derive from it.

#include <functional>
#include <vector>

#include "platform/anim/skinned_mesh_renderer.h"
#include "platform/core/component.h"
#include "platform/core/event.h"
#include "platform/core/math.h"
#include "platform/core/ref.h"
#include "platform/core/transform.h"
#include "platform/physics/character_controller.h"
#include "platform/resources/template_registry.h"
#include "track/animation_controller.h"
#include "track/character_data.h"
#include "track/character_state.h"

class CharacterElevatorArea;  // the elevator a runner waits on (a timed-action area)

class CharController : public engine::Component {
 public:
  static constexpr float kMorphSeconds = 0.25f;  // every tween of a state change
  static constexpr float kFatClimbCutOff = 0.3f;     // share of a climb a Fat runner holds on for
  static constexpr float kSkinnyClimbCutOff = 0.65f;  // the same for a Skinny runner

  // A state change took effect, with the new state.
  engine::Event<CharacterState> StateChanged;

  // Morphs to `cState` (nothing when it is the current one). The state, speed and StateChanged
  // change now; blend shapes, scale and animation layers follow over 0.25 s of game time.
  // Ignores the transform locks (_canTransform, a running morph).
  void ChangeState(CharacterState cState);
  // The first record of the state, or an all-zero one (state Skinny, speed 0).
  [[nodiscard]] CharacterData GetCharacterDataByState(CharacterState state) const;
  [[nodiscard]] CharacterState GetCurrentState() const { return _currentCharacterState; }

  // Starts a jump along the data's curve: the mover's collider goes off until it ends. A climbing
  // jump lets a Fat runner go at 30 % and a Skinny one at 65 % of it; onCompleteJump runs once
  // when the whole curve is done.
  void SetJumpingData(JumpingData jumpingData, bool climbing, std::function<void()> onCompleteJump);
  // Ends a jump where it is; the mover's collider comes on again.
  void StopJumping();

  void SetCanTransform(bool canTransform) { _canTransform = canTransform; }
  // Running speed, units per second.
  void SetMovementSpeed(float unitsPerSecond) { _movementSpeed = unitsPerSecond; }
  [[nodiscard]] float GetMovementSpeed() const { return _movementSpeed; }
  void HalveMovementSpeed() { _movementSpeed *= 0.5f; }
  void DoubleMovementSpeed() { _movementSpeed *= 2.0f; }
  // The current state's record speed.
  void SetDefaultMovementSpeed();
  // A push-back that fades out linearly over `seconds` of game time, starting at half the
  // running speed (units per second) times the seconds.
  void AddForce(float seconds);
  // A slide that starts at 5 units per second and slows by 3 units per second every second.
  void StartSliding();
  void StopSliding() { _isSliding = false; }
  void SetPunching(bool punching) { _isPunching = punching; }
  // Follows the waypoints (world positions) in order, turning towards each.
  void SetMovePath(std::vector<engine::Vector3> path);
  // Stands still until the runner's state is the one the elevator demands, then the elevator
  // lifts it (CharacterElevatorArea::UseElevator).
  void SetElevator(CharacterElevatorArea* elevator);
  // Stops the runner for the rest of the level.
  void Failed() { _gameRunning = false; }
  void SetGameRunning() { _gameRunning = true; }
  // Adds `amount` to blend shape 0 of every body mesh (weights 0 to 100, not below 0); gives the
  // new weight.
  float BlendShapeChange(float amount);
  // The quadratic Bezier point at t (0 to 1) of p0, control p1 and p2 (positions in world units).
  [[nodiscard]] static engine::Vector3 GetQuadreticPosition(float t, engine::Vector3 p0, engine::Vector3 p1,
                                                            engine::Vector3 p2);
  // Whether this is the player's runner.
  [[nodiscard]] virtual bool isPlayer() const { return false; }

  [[nodiscard]] AnimationController* GetAnimationController() const { return _animationController.Get(); }
  [[nodiscard]] engine::CharacterController* GetCharacterController() const { return _characterController.Get(); }
  [[nodiscard]] engine::Transform* HipsTransform() const { return _hipsTransform.Get(); }

  static void DescribeTemplate(engine::ComponentFields<CharController>& f) {
    f.Field("_movementSpeed", &CharController::_movementSpeed)
        .Field("_currentCharacterState", &CharController::_currentCharacterState)
        .Field("_characterDatas", &CharController::_characterDatas)
        .Field("_characterController", &CharController::_characterController)
        .Field("_animationController", &CharController::_animationController)
        .Field("_hipsTransform", &CharController::_hipsTransform)
        .Field("_skinnedMeshRenderers", &CharController::_skinnedMeshRenderers)
        .Field("_canTransform", &CharController::_canTransform)
        .Field("_slidingMovementSpeed", &CharController::_slidingMovementSpeed);
  }

  // ---- State the areas read and write directly.
  float _movementSpeed = 5;  // units per second
  CharacterState _currentCharacterState = CharacterState::Skinny;
  std::vector<CharacterData> _characterDatas;
  engine::Ref<engine::CharacterController> _characterController;  // the mover; found on the object when not set
  engine::Ref<AnimationController> _animationController;
  engine::Ref<engine::Transform> _hipsTransform;
  std::vector<engine::Ref<engine::SkinnedMeshRenderer>> _skinnedMeshRenderers;
  bool _isTransforming = false;
  bool _canTransform = true;
  bool _gameRunning = false;
  bool _isJumping = false;
  bool _isClimbing = false;
  JumpingData _jumpingData;
  float _jumpTimer = 0;  // progress along the curve, 0 to 1
  std::function<void()> _onCompleteJump;
  float _forceTimer = 0;  // game seconds at which the push-back has faded out
  bool _forced = false;
  bool _isSliding = false;
  float _slidingMovementSpeed = 5;  // units per second
  bool _isMovePathing = false;
  std::vector<engine::Vector3> _path;  // the waypoints still ahead, world positions
  bool _isPunching = false;
  bool _isOnElevator = false;
  CharacterElevatorArea* _currentElevator = nullptr;  // cleared by the elevator when it goes
  CharacterState _newState = CharacterState::Skinny;  // the state being (or last) changed to

 protected:
  // One step up (Skinny, Fit, Fat) or down, unless a morph runs or transforming is locked.
  void ChangeCharacterState(bool Up);

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  // The frame step (see the order above); subclasses extend it.
  void Update() override;

 private:
  void UpdateAnimationLayer();
  void JumpStep(float dt);
  void PathStep(float dt);
  void PushBackStep(float dt);
  // Down by three times the running speed, units per second.
  void GravityStep(float dt);
  void Move(engine::Vector3 motion);
  void SetMoverEnabled(bool enabled);
  // The weight of blend shape `index` on every body mesh.
  void SetBlendShapeWeight(int index, float weight);

  engine::ScopedSubscription raceStarted_;
};
