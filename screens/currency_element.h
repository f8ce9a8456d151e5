#pragma once
// CurrencyElement: the coin counter. It shows the player's balance and counts to each new value
// over a second; it shakes when the game says the player cannot afford something, and slides
// between two docking positions for screens that want it elsewhere.
//
// It listens from its start (the statistics store is initialized by then) to its destruction.

#include <cstdint>

#include "platform/core/component.h"
#include "platform/core/event.h"
#include "platform/core/ref.h"
#include "platform/core/transform.h"
#include "platform/resources/template_registry.h"
#include "platform/tween/ease.h"
#include "platform/ui/text.h"

enum class CoinBarPos : std::int32_t {
  None = 0,
  CoinBarLeft = 1,
  CoinBarRight = 2,
};

class CurrencyElement : public engine::Component {
 public:
  static constexpr float kCountDuration = 1.0f;  // seconds of game time
  static constexpr float kShakeAngle = 5.0f;     // degrees either way about z
  static constexpr float kShakeDuration = 0.1f;
  static constexpr int kShakeLoops = 3;
  static constexpr float kSlideDistance = 300.0f;
  static constexpr float kSlideDuration = 0.75f;
  static constexpr float kDockDelay = 0.1f;  // real seconds after a slide before docking

  // The displayed balance.
  engine::Ref<engine::Text> _currencyText;
  // The counter's moving part.
  engine::Ref<engine::Transform> _coinContainer;
  // The two docking positions.
  engine::Ref<engine::Transform> _tweenLeftParent;
  engine::Ref<engine::Transform> _tweenRightParent;
  // State, not set in templates: where the counter was last slid to.
  CoinBarPos _coinBarPos = CoinBarPos::None;
  // The balance the display shows once its count has finished.
  int _currentCoin = 0;

  // Rocks the container about z three times and leaves it upright.
  void ShakeElement();
  // Slides the container 300 units left (right) and then docks it at the left (right) position;
  // nothing when it is already there.
  void TweenLeftCoinView();
  void TweenRightCoinView();

  static void DescribeTemplate(engine::ComponentFields<CurrencyElement>& f) {
    f.Field("_currencyText", &CurrencyElement::_currencyText)
        .Field("_coinContainer", &CurrencyElement::_coinContainer)
        .Field("_tweenLeftParent", &CurrencyElement::_tweenLeftParent)
        .Field("_tweenRightParent", &CurrencyElement::_tweenRightParent);
  }

 protected:
  void Start() override;
  void OnDestroy() override;

 private:
  void SetText(int amount);
  // Counts the display from _currentCoin to the balance now.
  void OnCurrencyChanged();
  void Slide(CoinBarPos side, float distance, engine::Ease ease, const engine::Ref<engine::Transform>& dock);

  engine::ScopedSubscription _currencyChanged;
  engine::ScopedSubscription _insufficientFund;
};
