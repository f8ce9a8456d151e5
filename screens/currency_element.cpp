/*
 * Keeps a coin counter in step with the player's balance. Start shows the balance and subscribes
 * to its changes and to the insufficient-fund event; the first runs a count on the text, the
 * second rocks the container. Both slide calls go through Slide, which moves the container by a
 * relative distance and then sets it on a dock. _currentCoin holds the start of the next count,
 * and _coinBarPos stops a second slide to the same side.
 */
#include "screens/currency_element.h"

#include <optional>
#include <string>

#include "foundation/coroutine_controller.h"
#include "game/flow/game_controller.h"
#include "game/player_data.h"
#include "game/player_stats.h"
#include "game/stat_keys.h"
#include "platform/core/game_object.h"
#include "platform/core/log.h"
#include "platform/tween/tween_module.h"

void CurrencyElement::Start() {
  // The return comes before both subscriptions, so a counter without loaded stats reacts to
  // neither event.
  if (!ZanStats::PlayerStats::HasStat(StatKeys::CurrencyAmount)) {
    engine::Log::Error("CurrencyElement: the player's stats are not loaded; the counter shows nothing");
    return;
  }
  _currentCoin = PlayerData::Instance().CurrencyAmount();
  if (!_currencyText)
    engine::Log::Error("CurrencyElement: '" + gameObject().name() + "' has no _currencyText; the balance is not shown");
  SetText(_currentCoin);
  // Fetched now: the store's initialization replaces the stats of the table.
  _currencyChanged = PlayerData::Stats().at(StatKeys::CurrencyAmount).Changed.Connect([this] { OnCurrencyChanged(); });
  _insufficientFund = GameController::InsufficientFundOccured.Connect([this] { ShakeElement(); });
}

void CurrencyElement::OnDestroy() {
  // Both handlers capture a bare this, so they must be disconnected before the component goes.
  _currencyChanged.Reset();
  _insufficientFund.Reset();
}

void CurrencyElement::SetText(int amount) {
  if (engine::Text* text = _currencyText.Get()) text->SetText(std::to_string(amount));
}

void CurrencyElement::OnCurrencyChanged() {
  // The start is copied into the tween's getter, so later writes to _currentCoin do not touch a
  // running count. With _currentCoin at 100 and a new balance of 250, the text runs from 100 to
  // 250.
  const int from = _currentCoin;
  const int to = PlayerData::Instance().CurrencyAmount();
  if (engine::Text* text = _currencyText.Get()) {
    engine::Tweens(*this).To(
        text, [from] { return from; }, [text](int value) { text->SetText(std::to_string(value)); }, to,
        kCountDuration);
  }
  // Real time, so the next count starts from the right value even while the game is paused; the
  // balance is read then, as a later change may have come meanwhile.
  engine::Ref<CurrencyElement> self = this;
  // The delay runs outside this component and may end after its destruction, so the callback looks
  // the counter up through a Ref.
  TovanCoroutine::CoroutineController::DoAfterGivenTime(
      kCountDuration,
      [self] {
        if (CurrencyElement* element = self.Get()) element->_currentCoin = PlayerData::Instance().CurrencyAmount();
      },
      std::nullopt, false, true);
}

void CurrencyElement::ShakeElement() {
  engine::Transform* container = _coinContainer.Get();
  if (container == nullptr) return;
  engine::TweenModule& tweens = engine::Tweens(*this);
  // Slide tweens this same container, so the kill reaches a slide in progress as well as an
  // earlier shake. The reset below removes a tilt left by an interrupted shake.
  tweens.KillByTarget(container, true);
  container->SetLocalRotation(engine::Quaternion::identity());
  engine::Ref<engine::Transform> upright = container;
  // Each loop jumps to +5 degrees and turns to -5 in 0.1 seconds. Three loops take 0.3 seconds and
  // end at -5, which is why the completion handler has to set the container upright.
  tweens.LocalRotation(container, engine::Vector3(0, 0, -kShakeAngle), kShakeDuration)
      .StartingAt(engine::Vector3(0, 0, kShakeAngle))
      .WithLoops(kShakeLoops, engine::LoopType::Restart)
      .OnCompleted([upright] {
        if (engine::Transform* t = upright.Get()) t->SetLocalRotation(engine::Quaternion::identity());
      });
}

void CurrencyElement::TweenLeftCoinView() {
  Slide(CoinBarPos::CoinBarLeft, -kSlideDistance, engine::Ease::OutBack, _tweenLeftParent);
}

void CurrencyElement::TweenRightCoinView() {
  Slide(CoinBarPos::CoinBarRight, kSlideDistance, engine::Ease::InBack, _tweenRightParent);
}

void CurrencyElement::Slide(CoinBarPos side, float distance, engine::Ease ease,
                            const engine::Ref<engine::Transform>& dock) {
  // Distances are relative, so repeats must be dropped: two left slides in a row would otherwise
  // move the container 600 units. The initial None lets the first slide run to either side.
  if (_coinBarPos == side) return;
  _coinBarPos = side;
  engine::Transform* container = _coinContainer.Get();
  if (container == nullptr) return;
  engine::Ref<engine::Transform> moving = container;
  engine::Ref<engine::Transform> dockAt = dock;
  // From x = 40 a left slide ends at -260. Only x is replaced; y and z are read again at each
  // step, so other changes to them survive.
  engine::Tweens(*this)
      .To(
          container, [container] { return container->localPosition().x; },
          [container](float x) {
            engine::Vector3 p = container->localPosition();
            p.x = x;
            container->SetLocalPosition(p);
          },
          container->localPosition().x + distance, kSlideDuration)
      .Snapping()
      .WithEase(ease)
      .OnCompleted([moving, dockAt] {
        // The dock's position is read when the delay ends, so a dock that moved during the slide
        // is still met. If either transform is gone, the container is not moved.
        TovanCoroutine::CoroutineController::DoAfterGivenTime(
            kDockDelay,
            [moving, dockAt] {
              if (moving && dockAt) moving->SetPosition(dockAt->position());
            },
            std::nullopt, false, true);
      });
}
