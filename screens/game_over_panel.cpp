/*
 * Runs the end of a level, from showing the result to handing control back to the game. Open
 * stores the parameters and picks the won or lost layout; a claim or a retry then starts the score
 * count-down and the coin flight together. The flight's first landing pays the coins, and its last
 * one schedules the closing event, OnCompleted and the interstitial. Both click handlers depend on
 * _params and do nothing while it is null. Each disables its button, and the next valid Open
 * enables both again.
 */
#include "screens/game_over_panel.h"

#include <string>
#include <utility>

#include "ads/tov_ad_controller.h"
#include "foundation/coroutine_controller.h"
#include "game/player_data.h"
#include "platform/core/random.h"
#include "platform/tween/tween_module.h"
#include "screens/kilo_formatter.h"

namespace {

// Both helpers pass over null, so a template that leaves a container or button unset only loses
// that element.
void SetActive(engine::Transform* t, bool active) {
  if (t != nullptr) t->gameObject().SetActive(active);
}

void SetInteractable(engine::Button* button, bool interactable) {
  if (button != nullptr) button->SetInteractable(interactable);
}

}  // namespace

void GameOverPanel::Awake() {
  PanelView::Awake();
  if (engine::Button* retry = _regularRetryButton.Get()) {
    // The listener holds a Ref, so a click that comes after the panel's destruction does nothing.
    // Only retry is bound here; a claim arrives from outside with its multiplier.
    const engine::Ref<GameOverPanel> self(this);
    _retryClicked = retry->ConnectListener([self] {
      if (GameOverPanel* panel = self.Get()) panel->OnRegularRetryButtonClicked();
    });
  }
}

void GameOverPanel::Open(const TovanNavigation::PanelParamsPtr& p) {
  // The cast gives null for missing parameters as well as for another type. _params is replaced
  // even when the opening is refused, so the previous result cannot be claimed through it.
  _params = std::dynamic_pointer_cast<GameOverPanelParams>(p);
  if (_params == nullptr) {
    _log.Debug("Not opened: the parameters are " + (p != nullptr ? p->ToString() : std::string("none")) +
               ", not game-over parameters");
    return;
  }
  // The upper bound is exclusive, hence the + 1: draws of 100 to 199 give scores of 1000 to 1990
  // in steps of 10. The draw is stored in the parameters, so the score shown is also the score
  // paid.
  if (_params->Score == GameOverPanelParams::kRandomScore)
    _params->Score = engine::Random::Range(kRandomScoreMin, kRandomScoreMax + 1) * kRandomScoreFactor;
  // A count-down left from an earlier opening would keep writing its values over the new score.
  _countDown.Kill();
  SetScoreText(_params->Score);

  const bool success = _params->IsSuccess;
  if (engine::GameObject* multiplier = _multiplyPopup.Get()) multiplier->SetActive(success);
  SetActive(_victoryContainer.Get(), success);
  SetActive(_defeatContainer.Get(), !success);
  SetInteractable(_regularClaimButton.Get(), true);
  SetInteractable(_regularRetryButton.Get(), true);

  PanelView::Open(p);  // the same record as _params
}

void GameOverPanel::Close() {
  PanelView::Close();
  OnClosed();
}

void GameOverPanel::OnRegularClaimButtonClicked(int multiplier) {
  if (_params == nullptr) return;
  SetInteractable(_regularClaimButton.Get(), false);
  // Multiplied before the two calls below, as both use the result: 150 claimed at x3 counts down
  // from 450 and pays 450.
  _params->Score *= multiplier;
  _log.Debug("Claimed x" + std::to_string(multiplier) + ": " + std::to_string(_params->Score) + " coins");
  PlayScoreCountDown(_params->Score, 0);
  FireCoinFlight();
}

void GameOverPanel::OnRegularRetryButtonClicked() {
  if (_params == nullptr) return;
  SetInteractable(_regularRetryButton.Get(), false);
  _log.Debug("Retry: " + std::to_string(_params->Score) + " coins");
  PlayScoreCountDown(_params->Score, 0);
  FireCoinFlight();
}

void GameOverPanel::SetScoreText(int amount) {
  _displayedScore = amount;
  if (engine::Text* text = _scoreText.Get()) text->SetText(KiloFormatter::KiloFormat(amount));
}

void GameOverPanel::PlayScoreCountDown(int from, int to) {
  _countDown.Kill();
  // The start is given explicitly because _displayedScore still holds the amount before the
  // multiplier: after a claim of 150 at x3 it reads 150, while the count must begin at 450.
  _countDown = engine::Tweens(*this)
                   .To(
                       this, [this] { return _displayedScore; }, [this](int value) { SetScoreText(value); }, to,
                       kCountDownSeconds)
                   .StartingAt(from)
                   .WithEase(engine::Ease::OutCubic)
                   .Unscaled();
}

void GameOverPanel::FireCoinFlight() {
  // The callbacks keep the parameters alive and carry the amount by value, so reopening or
  // destroying the panel during the flight does not change what is paid or who is called.
  const GameOverPanelParamsPtr params = _params;
  const int amount = params->Score;
  const bool success = params->IsSuccess;

  auto firstCoin = [amount] {
    PlayerData& player = PlayerData::Instance();
    player.SetCurrencyAmount(player.CurrencyAmount() + amount);
  };
  // The sequence ends even when the panel is gone by then: the coins are paid and the game
  // flow waits for OnCompleted.
  auto finish = [params, success] {
    (success ? NextLevelButtonClicked : RetryButtonClicked).Invoke();
    if (params->OnCompleted) {
      // The copy keeps the function alive while it runs, even if the call replaces
      // params->OnCompleted.
      const auto onCompleted = params->OnCompleted;
      onCompleted();
    }
    if (TovanAd::TovAdController* ads = TovanAd::TovAdController::Instance()) ads->StartInterstitial();
  };
  auto lastCoin = [finish] {
    TovanCoroutine::CoroutineController::DoAfterGivenTime(kFinishDelay, finish, std::nullopt, false, false);
  };

  MovingCoinAnimator* coins = _movingCoin.Get();
  if (coins == nullptr || coins->_coins.empty()) {
    // Without coins to fly nothing would ever call back: pay and finish as if they had landed.
    _log.Error("There are no coins to fly; the coins are paid at once");
    firstCoin();
    lastCoin();
    return;
  }
  coins->Move(std::move(firstCoin), std::move(lastCoin));
}
