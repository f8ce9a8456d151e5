#pragma once
// MultiplyElement: the reward multiplier of a won level. An arrow swings over a gauge of four
// areas (x2 to x5); the player either declines (no thanks: the coins are claimed once) or
// presses multiply, which plays a rewarded video. Watched to the end, the area under the frozen
// arrow multiplies the claim; otherwise the arrow swings again. The claim goes to the active
// game-over panel and the element hides itself. It opens each time it is enabled.
//
// An arrow that stopped outside every area (a hair past an end of the gauge) pays the nearest
// area: a watched video never pays less than declining it.

#include <cstdint>
#include <functional>
#include <vector>

#include "foundation/tov_log.h"
#include "platform/core/component.h"
#include "platform/core/event.h"
#include "platform/core/game_object.h"
#include "platform/core/ref.h"
#include "platform/resources/template_registry.h"
#include "platform/tween/ease.h"
#include "platform/ui/button.h"
#include "platform/ui/rect_transform.h"
#include "screens/bonus_area.h"
#include "screens/rewarded_button.h"

// Told the multiplier the element closed with.
using MultiplerDelegate = std::function<void(float multipler)>;

class MultiplyElement : public engine::Component {
 public:
  // Seconds of real time before no-thanks shows.
  static constexpr float kNoThanksDelay = 1;
  // Seconds of one sweep of the arrow.
  static constexpr float kSweepSeconds = 0.8f;

  engine::Ref<engine::Button> _multiplyButton;
  engine::Ref<engine::Button> _noThanksButton;
  engine::Ref<engine::GameObject> _inputBlocker;
  // The arrow: its z rotation is the arrow's angle.
  engine::Ref<engine::RectTransform> _gauge;
  engine::Ease _easeType = engine::Ease::InCubic;
  engine::Ref<RewardedButton> _rewardedButton;
  float _startingRotation = 38;
  float _endingRotation = -38;
  // Filled with the four areas each time the element opens; the first area holding the angle wins.
  std::vector<BonusArea> bonusAreas;

  TovanLog::TovLog Log{"MultiplyElement", TovanLog::DebugLevels::Debug};

  void Open(float points = 0, MultiplerDelegate onComplete = nullptr);
  // Bound to the multiply button.
  void MultiplyButtonPressed();
  // Bound to the no-thanks button: claims once.
  void NoThanks();

  // The multiplier the arrow's angle (degrees, -180 to 180) pays: the first area that holds
  // it, else the nearest one; 1 without areas.
  [[nodiscard]] std::int32_t MultiplierAt(float angle) const;
  // The arrow's z rotation as a signed angle in degrees, -180 to 180.
  [[nodiscard]] float ArrowAngle() const;
  [[nodiscard]] float Points() const { return _points; }

  static void DescribeTemplate(engine::ComponentFields<MultiplyElement>& f) {
    f.Field("_multiplyButton", &MultiplyElement::_multiplyButton)
        .Field("_noThanksButton", &MultiplyElement::_noThanksButton)
        .Field("_inputBlocker", &MultiplyElement::_inputBlocker)
        .Field("_gauge", &MultiplyElement::_gauge)
        .Field("_easeType", &MultiplyElement::_easeType)
        .Field("_rewardedButton", &MultiplyElement::_rewardedButton)
        .Field("_startingRotation", &MultiplyElement::_startingRotation)
        .Field("_endingRotation", &MultiplyElement::_endingRotation);
  }

 protected:
  void Awake() override;
  void OnEnable() override;

 private:
  void StartArrow();
  void StopArrow();
  void OnAdResulted(bool watched);
  void CloseWith(std::int32_t multiplier);
  static std::vector<BonusArea> DefaultBonusAreas();

  float _points = 0;
  MultiplerDelegate _multiplied;
  // Counts openings: the no-thanks reveal of an earlier opening shows nothing.
  std::uint64_t _opening = 0;

  engine::ScopedSubscription _adResulted;
  engine::ScopedSubscription _multiplyClicked;
  engine::ScopedSubscription _noThanksClicked;
};
