/*
 * Flies a group of coins to a target and tells the caller about the first and last landing. Move
 * resets the coins, stores the callbacks and starts a staggered burst for each coin. The end of a
 * burst leads to FlyToTarget, and the end of that flight to OnCoinArrived, which hides the coin.
 * Each coin's index and the count travel along this chain, so no landing counter is shared.
 */
#include "screens/moving_coin_animator.h"

#include <string>
#include <utility>

#include "platform/core/game_object.h"
#include "platform/core/log.h"
#include "platform/core/random.h"
#include "platform/tween/tween_module.h"

void MovingCoinAnimator::Start() {
  for (const engine::Ref<engine::GameObject>& coin : _coins)
    if (coin) coin->SetActive(false);
}

// Copies the position once and does not follow the target afterwards. FlyToTarget reads it per
// coin, so a call during a flight still redirects the coins whose burst has not ended.
void MovingCoinAnimator::SetTargetPosition(engine::Transform& target) {
  if (engine::Transform* own = _targetPosition.Get()) {
    own->SetPosition(target.position());
    return;
  }
  engine::Log::Warning("MovingCoinAnimator: '" + gameObject().name() + "' has no _targetPosition to move");
}

void MovingCoinAnimator::Move(std::function<void()> onFirstCoinCollected, std::function<void()> onLastCoinCollected) {
  // A missing coin would never land, and a first or last one missing would leave its caller
  // waiting: the flight is made of the coins that exist.
  std::vector<engine::GameObject*> coins;
  for (const engine::Ref<engine::GameObject>& coin : _coins) {
    if (engine::GameObject* object = coin.Get()) coins.push_back(object);
  }
  if (coins.size() != _coins.size())
    engine::Log::Warning("MovingCoinAnimator: '" + gameObject().name() + "' has " +
                         std::to_string(_coins.size() - coins.size()) + " missing coins; the others fly");
  if (!_targetPosition)
    engine::Log::Warning("MovingCoinAnimator: '" + gameObject().name() + "' has no _targetPosition; the coins fly to " +
                         "the offset");

  for (engine::GameObject* coin : coins) {
    // An earlier flight leaves its coins at the target, so each returns to its parent's origin
    // before the new burst.
    coin->transform().SetLocalPosition(engine::Vector3::zero());
    coin->transform().SetLocalScale(engine::Vector3::one());
  }
  _onFirstCoinCollected = std::move(onFirstCoinCollected);
  _onLastCoinCollected = std::move(onLastCoinCollected);

  engine::TweenModule& tweens = engine::Tweens(*this);
  // Indices count only the coins found: with five entries and one missing they run from 0 to 3,
  // and coin 3 reports the last landing.
  const int count = static_cast<int>(coins.size());
  for (int i = 0; i < count; ++i) {
    engine::GameObject& coin = *coins[static_cast<std::size_t>(i)];
    const int a = engine::Random::Range(-kBurstRange, kBurstRange);
    const int b = engine::Random::Range(-kBurstRange, kBurstRange);
    coin.SetActive(true);
    // The animator may go before its coins do: the callbacks find both again by reference.
    engine::Ref<MovingCoinAnimator> self = this;
    engine::Ref<engine::GameObject> coinRef = &coin;
    // Coin 0 waits one stagger step, coin 2 three. All other delays and durations are equal for
    // the coins, so they land in index order; OnCoinArrived relies on this to tell first from
    // last. Per-coin timings would break it.
    tweens
        .LocalPosition(&coin.transform(), engine::Vector3(static_cast<float>(a), static_cast<float>(b), 0),
                       kBurstDuration)
        .WithDelay(kBurstStagger * static_cast<float>(i + 1))
        .OnCompleted([self, coinRef, i, count] {
          if (self && coinRef) self->FlyToTarget(*coinRef, i, count);
        });
  }
}

void MovingCoinAnimator::FlyToTarget(engine::GameObject& coin, int index, int count) {
  // Overwritten before its use below, so a value set elsewhere does not alter the flight.
  duration = kFlightDuration;
  // The target is read now: it may have moved since the call.
  const engine::Vector3 target =
      (_targetPosition ? _targetPosition->position() : engine::Vector3::zero()) + _targetPositionOffset;
  engine::Ref<MovingCoinAnimator> self = this;
  engine::Ref<engine::GameObject> coinRef = &coin;
  // The burst moved in local space, but this leg runs in world space, so the target may sit under
  // another parent.
  engine::Tweens(*this)
      .Position(&coin.transform(), target, duration)
      .WithEase(engine::Ease::InSine)
      .WithDelay(kFlightDelay)
      .OnCompleted([self, coinRef, index, count] {
        if (self && coinRef) self->OnCoinArrived(*coinRef, index, count);
      });
}

void MovingCoinAnimator::OnCoinArrived(engine::GameObject& coin, int index, int count) {
  coin.SetActive(false);
  // Tweens left on the coin end before the callbacks run, since a callback may call Move and put
  // new ones on the same transform.
  engine::Tweens(*this).KillByTarget(&coin.transform(), false);
  // Copies: a callback may start the next flight, which replaces them.
  const std::function<void()> first = index == 0 ? _onFirstCoinCollected : nullptr;
  const std::function<void()> last = index == count - 1 ? _onLastCoinCollected : nullptr;
  // A single coin has index 0 and count - 1 at once, so both callbacks run on one landing. This
  // order makes GameOverPanel pay the coins before it schedules its finish.
  if (first) first();
  if (last) last();
}
