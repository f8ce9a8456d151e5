/*
 * Runs a runner frame by frame as a set of exclusive movement modes and changes its body state.
 * Setters such as SetJumpingData, AddForce and SetElevator only store data and raise a flag;
 * Update then picks one mode per frame from those flags. A jump writes the position straight from
 * a curve while the mover is off, and the other modes go through Move, which needs the mover on.
 * Nothing moves until RaceStarted sets _gameRunning. A state change swaps state and speed at once
 * and leaves the looks to tweens.
 */
#include "track/char_controller.h"

#include <algorithm>
#include <utility>

#include "platform/core/world.h"
#include "platform/tween/tween_module.h"
#include "track/character_elevator_area.h"
#include "track/level_behaviour.h"

using engine::Vector3;

void CharController::Awake() {
  if (!_characterController) _characterController = GetComponent<engine::CharacterController>();
  UpdateAnimationLayer();
}

// The subscription lasts only while the component is enabled, so a runner that is disabled when
// RaceStarted fires does not start by itself and needs SetGameRunning.
void CharController::OnEnable() {
  UpdateAnimationLayer();
  raceStarted_ = LevelBehaviour::RaceStarted.Connect([this] { SetGameRunning(); });
}

void CharController::OnDisable() { raceStarted_.Reset(); }

void CharController::UpdateAnimationLayer() {
  if (AnimationController* anim = _animationController.Get()) anim->UpdateLayer(_currentCharacterState);
}

void CharController::Update() {
  if (!_gameRunning) return;
  // Waiting for an elevator: the runner stands still until its state is the one the elevator
  // demands, and then the elevator takes it. Without an elevator (one that goes clears the
  // reference) it just stands.
  if (_isOnElevator) {
    if (_currentElevator != nullptr && _currentCharacterState == _currentElevator->GetNeedState()) {
      // Cleared before the call, so whatever UseElevator sets on the runner is not overwritten
      // here. The frame still ends without a movement step.
      _isOnElevator = false;
      _currentElevator->UseElevator(*this);
    }
    return;
  }
  const auto dt = static_cast<float>(world().time().DeltaTime());
  // Jumping has to be tested before the mover check below, because SetJumpingData switches the
  // mover off and the jump would otherwise freeze.
  if (_isJumping) {
    JumpStep(dt);
    return;
  }
  if (_isMovePathing) {
    PathStep(dt);
    return;
  }
  engine::CharacterController* mover = _characterController.Get();
  if (mover == nullptr || !mover->enabled()) return;
  if (_forced) {
    PushBackStep(dt);
  } else if (_isSliding) {
    GravityStep(dt);
    // Slowed before the move, so even the first frame is a little under the starting speed. From 5
    // the slide is down to 2 after one second.
    _slidingMovementSpeed -= 3.0f * dt;
    Move(transform().forward() * (_slidingMovementSpeed * dt));
  } else if (_isPunching) {
    return;
  } else {
    GravityStep(dt);
    // An airborne runner gets the gravity step alone, so it drops straight down without running
    // forward.
    if (!mover->isGrounded()) return;
    Move(transform().forward() * (_movementSpeed * dt));
  }
}

void CharController::JumpStep(float dt) {
  // A zero-length jump is over in its first frame.
  _jumpTimer = _jumpingData.JumpCompleteSecond > 0 ? _jumpTimer + dt / _jumpingData.JumpCompleteSecond : 1.0f;
  // The same offset is added to all three points, so the curve is shifted for the body state but
  // keeps its shape.
  const Vector3 offset = _newState == CharacterState::Fat   ? _jumpingData.OffsetForFat
                         : _newState == CharacterState::Fit ? _jumpingData.OffsetForFit
                                                            : _jumpingData.OffsetForSkinny;
  transform().SetPosition(GetQuadreticPosition(_jumpTimer, _jumpingData.StartPosition + offset,
                                               _jumpingData.YOffsetPosition + offset,
                                               _jumpingData.EndPosition + offset));
  // The timer is a share of the curve, not seconds: in a 2 second climb a Fat runner lets go at
  // 0.6 s and a Skinny one at 1.3 s, while a Fit one has no cut-off.
  if (_isClimbing && ((_currentCharacterState == CharacterState::Fat && _jumpTimer >= kFatClimbCutOff) ||
                      (_currentCharacterState == CharacterState::Skinny && _jumpTimer >= kSkinnyClimbCutOff))) {
    // The climber lets go here and drops under the gravity step; the climb never completes.
    _isJumping = false;
    SetMoverEnabled(true);
  }
  if (_jumpTimer >= 1.0f) {
    // The jump is closed before the callback runs. If that callback calls SetJumpingData, its
    // raised flag and disabled mover must stand, and these lines would undo them if they came
    // later.
    _isJumping = false;
    SetMoverEnabled(true);
    if (AnimationController* anim = _animationController.Get()) anim->StartRunning();
    // Taken first: the callback may start the next jump.
    if (std::function<void()> done = std::exchange(_onCompleteJump, nullptr)) done();
  }
}

void CharController::PathStep(float dt) {
  engine::Transform& t = transform();
  // The last waypoint is erased in one frame and the mode ends in the next, where the runner is
  // turned to face along the world's forward axis again.
  if (_path.empty()) {
    t.SetRotation(engine::Quaternion::identity());
    _isMovePathing = false;
    return;
  }
  const Vector3 here = t.position();
  // The target takes the runner's own height, so the turn has no upward or downward tilt.
  const Vector3 target{_path.front().x, here.y, _path.front().z};
  const Vector3 direction = (target - here).normalized();
  // Standing exactly on the waypoint gives no direction to look in, so the old rotation is kept.
  // Otherwise half of the remaining angle is closed per frame, 90 degrees becoming 45 and then
  // 22.5, whatever the frame time.
  if (direction.sqrMagnitude() > 0)
    t.SetRotation(engine::Quaternion::Slerp(t.rotation(), engine::Quaternion::LookRotation(direction), 0.5f));
  GravityStep(dt);
  Move(t.forward() * (_movementSpeed * dt));
  // Measured across the ground: the waypoint's height is the runner's own.
  const Vector3 now = t.position();
  const Vector3 flat{now.x - target.x, 0, now.z - target.z};
  if (flat.magnitude() < 0.1f) _path.erase(_path.begin());
}

void CharController::PushBackStep(float dt) {
  const float now = static_cast<float>(world().time().Now());
  // The speed follows the time left. With a running speed of 5 and AddForce(2) it starts at 5, is
  // 2.5 after one second, and falls below the 0.1 limit about 0.04 s before the end.
  const float speed = _movementSpeed * 0.5f * (_forceTimer - now);
  Move(-transform().forward() * (speed * dt));
  if (speed < 0.1f) {
    // The end of a push-back also lifts the transform lock, whoever set it.
    _canTransform = true;
    _forced = false;
  }
}

// A constant fall speed, not an acceleration, and tied to the running speed: 15 units per second
// at 5, and no fall at all at 0.
void CharController::GravityStep(float dt) { Move(Vector3::down() * (_movementSpeed * 3.0f * dt)); }

void CharController::Move(Vector3 motion) {
  engine::CharacterController* mover = _characterController.Get();
  if (mover != nullptr && mover->enabled()) mover->Move(motion);
}

void CharController::SetMoverEnabled(bool enabled) {
  if (engine::CharacterController* mover = _characterController.Get()) mover->SetEnabled(enabled);
}

// _isTransforming is raised here, and the first tween in ChangeState lowers it when the morph
// completes, so further steps during a morph are ignored.
void CharController::ChangeCharacterState(bool Up) {
  if (_isTransforming || !_canTransform) return;
  _isTransforming = true;
  CharacterState next = CharacterState::Skinny;
  switch (_currentCharacterState) {
    case CharacterState::Fat: next = Up ? CharacterState::Fat : CharacterState::Fit; break;
    case CharacterState::Fit: next = Up ? CharacterState::Fat : CharacterState::Skinny; break;
    case CharacterState::Skinny: next = Up ? CharacterState::Fit : CharacterState::Skinny; break;
  }
  _newState = next;
  ChangeState(next);
}

void CharController::ChangeState(CharacterState cState) {
  if (cState == _currentCharacterState) return;
  _newState = cState;
  // Both records are copied before the current state is overwritten below. The morph starts from
  // the old record's weights, not from what the meshes show at that moment.
  const CharacterData from = GetCharacterDataByState(_currentCharacterState);
  const CharacterData to = GetCharacterDataByState(_newState);
  engine::TweenModule& tweens = engine::Tweens(*this);
  tweens
      .To(
          this, [start = from.BlendShapeValue1] { return start; }, [this](float w) { SetBlendShapeWeight(0, w); },
          to.BlendShapeValue1, kMorphSeconds)
      .OnCompleted([this] { _isTransforming = false; });
  tweens.LocalScale(&transform(), to.Scale, kMorphSeconds);
  tweens.To(
      this, [start = from.BlendShapeValue2] { return start; }, [this](float w) { SetBlendShapeWeight(1, w); },
      to.BlendShapeValue2, kMorphSeconds);
  // The looks follow; the state and the speed change now.
  _movementSpeed = to.MovementSpeed;
  _currentCharacterState = to.characterState;
  // Raised after speed and state are set, so a listener that reads the runner already sees the new
  // values.
  StateChanged.Invoke(_newState);
  tweens.To(
      this, [] { return 0.0f; },
      [this](float weight) {
        if (AnimationController* anim = _animationController.Get()) anim->UpdateLayerSmooth(_newState, weight);
      },
      1.0f, kMorphSeconds);
}

CharacterData CharController::GetCharacterDataByState(CharacterState state) const {
  for (const CharacterData& data : _characterDatas)
    if (data.characterState == state) return data;
  return CharacterData{};
}

void CharController::SetDefaultMovementSpeed() {
  _movementSpeed = GetCharacterDataByState(_currentCharacterState).MovementSpeed;
}

void CharController::SetJumpingData(JumpingData jumpingData, bool climbing, std::function<void()> onCompleteJump) {
  SetMoverEnabled(false);
  _isJumping = true;
  _jumpTimer = 0;
  _isClimbing = climbing;
  _jumpingData = jumpingData;
  _onCompleteJump = std::move(onCompleteJump);
}

// The completion callback is not run; it stays stored until the next SetJumpingData replaces it.
void CharController::StopJumping() {
  _isJumping = false;
  SetMoverEnabled(true);
}

// Stores an end time rather than a duration, so a second call replaces the time left instead of
// adding to it.
void CharController::AddForce(float seconds) {
  _forced = true;
  _forceTimer = static_cast<float>(world().time().Now()) + seconds;
}

void CharController::StartSliding() {
  _isSliding = true;
  _slidingMovementSpeed = 5;
}

void CharController::SetMovePath(std::vector<Vector3> path) {
  _path = std::move(path);
  _isMovePathing = true;
}

void CharController::SetElevator(CharacterElevatorArea* elevator) {
  _currentElevator = elevator;
  _isOnElevator = true;
}

// The first mesh that still exists supplies the current weight and the result goes to all of them,
// which brings them level. A weight of 10 changed by -25 gives 0.
float CharController::BlendShapeChange(float amount) {
  float current = 0;
  for (const auto& mesh : _skinnedMeshRenderers)
    if (const engine::SkinnedMeshRenderer* m = mesh.Get()) {
      current = m->GetBlendShapeWeight(0);
      break;
    }
  const float weight = std::max(current + amount, 0.0f);
  SetBlendShapeWeight(0, weight);
  return weight;
}

void CharController::SetBlendShapeWeight(int index, float weight) {
  for (const auto& mesh : _skinnedMeshRenderers)
    if (engine::SkinnedMeshRenderer* m = mesh.Get()) m->SetBlendShapeWeight(index, weight);
}

// The curve starts at p0 and ends at p2, while p1 only pulls it: at t = 0.5 the weights are 0.25,
// 0.5 and 0.25.
Vector3 CharController::GetQuadreticPosition(float t, Vector3 p0, Vector3 p1, Vector3 p2) {
  const float u = 1.0f - t;
  return p0 * (u * u) + p1 * (2.0f * u * t) + p2 * (t * t);
}
