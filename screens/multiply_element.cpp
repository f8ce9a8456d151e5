/*
 * Swings the arrow, turns the angle where it stopped into a multiplier and hands that to the
 * game-over panel and the callback. Open resets the gauge, areas and buttons and starts the arrow.
 * MultiplyButtonPressed freezes it and starts a video; OnAdResulted then either restarts the arrow
 * or closes with the amount from ArrowAngle and MultiplierAt, while NoThanks closes with 1. The
 * arrow must stay still from the press to the result, because the angle is read only after the
 * video.
 */
#include "screens/multiply_element.h"

#include <limits>
#include <string>
#include <utility>

#include "foundation/coroutine_controller.h"
#include "foundation/internet_connection_controller.h"
#include "navigation/content_params.h"
#include "navigation/nav.h"
#include "navigation/overlay_manager.h"
#include "navigation/panel_manager.h"
#include "platform/tween/tween_module.h"
#include "screens/game_over_panel.h"

namespace {

const char* BoolText(bool value) { return value ? "True" : "False"; }

void SetActive(engine::Button* button, bool active) {
  if (button != nullptr) button->gameObject().SetActive(active);
}

}  // namespace

// Each area starts where the one before it ends, so 38 down to -38 is covered without a gap, the
// same span as the default arrow rotations. The x5 area is the narrowest: 8 degrees, against 18,
// 30 and 20.
std::vector<BonusArea> MultiplyElement::DefaultBonusAreas() {
  return {
      {38, 20, BonusType::PointsBonus, 2},
      {20, -10, BonusType::PointsBonus, 3},
      {-10, -30, BonusType::PointsBonus, 4},
      {-30, -38, BonusType::BallReward, 5},
  };
}

void MultiplyElement::Awake() {
  // The listeners hold a Ref instead of this, so a click after the element is gone does nothing.
  const engine::Ref<MultiplyElement> self(this);
  if (engine::Button* multiply = _multiplyButton.Get())
    _multiplyClicked = multiply->ConnectListener([self] {
      if (MultiplyElement* element = self.Get()) element->MultiplyButtonPressed();
    });
  if (engine::Button* noThanks = _noThanksButton.Get())
    _noThanksClicked = noThanks->ConnectListener([self] {
      if (MultiplyElement* element = self.Get()) element->NoThanks();
    });
}

void MultiplyElement::OnEnable() { Open(0, nullptr); }

void MultiplyElement::Open(float points, MultiplerDelegate onComplete) {
  _multiplied = std::move(onComplete);
  _points = points;
  if (engine::RectTransform* gauge = _gauge.Get()) gauge->SetLocalEulerAngles({0, 0, _startingRotation});
  bonusAreas = DefaultBonusAreas();
  StartArrow();

  if (engine::GameObject* blocker = _inputBlocker.Get()) blocker->SetActive(false);
  SetActive(_multiplyButton.Get(), true);
  gameObject().SetActive(true);
  if (RewardedButton* rewarded = _rewardedButton.Get()) rewarded->ToggleRewardedButton(true);
  if (engine::Button* noThanks = _noThanksButton.Get()) {
    noThanks->SetInteractable(true);
    noThanks->gameObject().SetActive(false);
  }

  // Opened at 0 s and again at 0.5 s, the first timer fires at 1 s, finds _opening at 2 instead of
  // 1 and returns; no-thanks shows at 1.5 s.
  const std::uint64_t opening = ++_opening;
  const engine::Ref<MultiplyElement> self(this);
  TovanCoroutine::CoroutineController::DoAfterGivenTime(
      kNoThanksDelay,
      [self, opening] {
        MultiplyElement* element = self.Get();
        if (element == nullptr || element->_opening != opening) return;
        SetActive(element->_noThanksButton.Get(), true);
      },
      std::nullopt, false, true);
}

void MultiplyElement::StartArrow() {
  engine::RectTransform* gauge = _gauge.Get();
  if (gauge == nullptr) return;
  gauge->gameObject().SetActive(true);
  // Ends a sweep still running, so two endless tweens never turn the same gauge. A restart begins
  // at the starting rotation, not where the arrow stopped.
  StopArrow();
  engine::Tweens(*this)
      .LocalRotation(gauge, {0, 0, _endingRotation}, kSweepSeconds, engine::RotateMode::Beyond360)
      .StartingAt(engine::Vector3(0, 0, _startingRotation))
      .WithEase(_easeType)
      .WithLoops(-1, engine::LoopType::Yoyo);
}

void MultiplyElement::StopArrow() {
  if (engine::RectTransform* gauge = _gauge.Get()) engine::Tweens(*this).KillByTarget(gauge);
}

void MultiplyElement::MultiplyButtonPressed() {
  if (!TovanUtils::InternetConnectionController::HasConnection()) {
    if (TovanNavigation::OverlayManager* overlays = TovanNavigation::Nav::Overlay())
      overlays->Open(TovanNavigation::CommonContentTypes::NoInternetOverlay);
    return;
  }
  RewardedButton* rewarded = _rewardedButton.Get();
  if (rewarded == nullptr) {
    Log.Error("There is no rewarded button to play the video with");
    return;
  }
  Log.Debug("Multiply Button Pressed, Starting Rewarded Ad");
  const engine::Ref<MultiplyElement> self(this);
  // Connected before StartRewarded, which can report a result before it returns. The arrow is
  // stopped before that call for the same reason: a failed result restarts it, and a later stop
  // would kill the new sweep.
  _adResulted = rewarded->AdResulted.Connect([self](bool watched) {
    if (MultiplyElement* element = self.Get()) element->OnAdResulted(watched);
  });
  StopArrow();
  if (engine::Button* noThanks = _noThanksButton.Get()) noThanks->SetInteractable(false);
  rewarded->StartRewarded();
}

void MultiplyElement::OnAdResulted(bool watched) {
  Log.Debug(std::string("OnAdResulted watched:") + BoolText(watched));
  _adResulted.Reset();
  const RewardedButton* rewarded = _rewardedButton.Get();
  // RewardedButton sets its own button before it reports, so no-thanks can copy that state here.
  if (engine::Button* noThanks = _noThanksButton.Get())
    noThanks->SetInteractable(rewarded != nullptr && rewarded->IsInteractable());
  if (!watched) {
    StartArrow();
    return;
  }
  CloseWith(MultiplierAt(ArrowAngle()));
  if (engine::Button* noThanks = _noThanksButton.Get()) noThanks->SetInteractable(false);
}

void MultiplyElement::NoThanks() {
  CloseWith(1);
  if (engine::RectTransform* gauge = _gauge.Get()) gauge->gameObject().SetActive(false);
}

void MultiplyElement::CloseWith(std::int32_t multiplier) {
  if (TovanNavigation::PanelManager* panels = TovanNavigation::Nav::Panel()) {
    if (auto* panel = dynamic_cast<GameOverPanel*>(panels->ActivePanelView()))
      panel->OnRegularClaimButtonClicked(multiplier);
  }
  // Hidden before the callback runs, so an element reopened by the callback stays visible.
  gameObject().SetActive(false);
  if (_multiplied) {
    const MultiplerDelegate multiplied = _multiplied;  // the callback may open the element again
    multiplied(static_cast<float>(multiplier));
  }
}

float MultiplyElement::ArrowAngle() const {
  const engine::RectTransform* gauge = _gauge.Get();
  if (gauge == nullptr) return 0;
  // Euler angles may be given as 0 to 360, while the areas use signed degrees: 322 becomes -38.
  return engine::Mathf::DeltaAngle(0, gauge->localEulerAngles().z);
}

// An angle of 0 lies between 20 and -10 and pays x3; 38.4 is outside every area and pays x2, the
// nearest.
std::int32_t MultiplyElement::MultiplierAt(float angle) const {
  for (const BonusArea& area : bonusAreas)
    if (area.IsArrowInArea(angle)) return area.RewardAmount;
  const BonusArea* nearest = nullptr;
  float nearestDistance = std::numeric_limits<float>::infinity();
  for (const BonusArea& area : bonusAreas) {
    const float distance = area.DistanceTo(angle);
    if (distance < nearestDistance) {
      nearest = &area;
      nearestDistance = distance;
    }
  }
  if (nearest == nullptr) return 1;
  Log.Debug("The arrow stopped at " + std::to_string(angle) + " degrees, outside every area; the nearest pays x" +
            std::to_string(nearest->RewardAmount));
  return nearest->RewardAmount;
}
