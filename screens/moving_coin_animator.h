#pragma once
// MovingCoinAnimator: the coins that burst out of a panel and fly one after another into the
// coin counter. Move scatters every coin around the animator, then flies each to the target and
// hides it there; the first arrival and the last arrival call back (the panel credits the coins
// on the first and finishes on the last).
//
//   animator.SetTargetPosition(counter.transform());
//   animator.Move([] { /* first coin in */ }, [] { /* last coin in */ });
//
// Coin i starts its burst 0.05 × (i + 1) s after the call, bursts for 0.5 s, waits 0.2 s and flies
// for 1 s: the coins land in order about 1.7 s plus their stagger after the call. Times are game
// time; the burst offsets come from the engine's random source.

#include <functional>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/math.h"
#include "platform/core/ref.h"
#include "platform/core/transform.h"
#include "platform/resources/template_registry.h"

class MovingCoinAnimator : public engine::Component {
 public:
  static constexpr int kBurstRange = 150;  // burst offsets are whole numbers from -150 to 149
  static constexpr float kBurstDuration = 0.5f;
  static constexpr float kBurstStagger = 0.05f;
  static constexpr float kFlightDelay = 0.2f;
  static constexpr float kFlightDuration = 1.0f;

  // The coin images, in flight order.
  std::vector<engine::Ref<engine::GameObject>> _coins;
  // Where the coins fly to.
  engine::Ref<engine::Transform> _targetPosition;
  // Added to the target's world position.
  engine::Vector3 _targetPositionOffset{};
  // Seconds of a coin's flight to the target; set when the first one leaves.
  float duration = 0;

  // Flies every coin; a second Move resets the coins and starts over (tweens of the first flight
  // that are still running go on). An animator without coins never calls back.
  void Move(std::function<void()> onFirstCoinCollected = {}, std::function<void()> onLastCoinCollected = {});
  // Puts the target at the world position of `target`.
  void SetTargetPosition(engine::Transform& target);
  [[nodiscard]] float GetDuration() const { return duration; }

  static void DescribeTemplate(engine::ComponentFields<MovingCoinAnimator>& f) {
    f.Field("_coins", &MovingCoinAnimator::_coins)
        .Field("_targetPosition", &MovingCoinAnimator::_targetPosition)
        .Field("_targetPositionOffset", &MovingCoinAnimator::_targetPositionOffset)
        .Field("duration", &MovingCoinAnimator::duration);
  }

 protected:
  void Start() override;

 private:
  // The flight of one coin once its burst is over.
  void FlyToTarget(engine::GameObject& coin, int index, int count);
  void OnCoinArrived(engine::GameObject& coin, int index, int count);

  std::function<void()> _onFirstCoinCollected;
  std::function<void()> _onLastCoinCollected;
};
