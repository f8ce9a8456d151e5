#pragma once
// GameOverPanel: the result of a level. A won level shows the victory layout and the reward
// multiplier; a lost one the defeat layout and a retry button. Claiming (through the multiplier,
// with the multiplier it chose) or retrying counts the score down, flies the coins into the
// counter and credits them when the first coin lands; one second of game time after the last
// coin lands the panel raises NextLevelButtonClicked (won) or RetryButtonClicked (lost), calls
// the parameters' OnCompleted and asks the ad policy for an interstitial. The game flow closes
// the panel from OnCompleted.
//
// Opened with parameters other than GameOverPanelParams the panel stays hidden and does nothing.

#include <cstdint>
#include <memory>

#include "foundation/tov_log.h"
#include "navigation/panel_view.h"
#include "platform/core/event.h"
#include "platform/core/game_object.h"
#include "platform/core/ref.h"
#include "platform/core/transform.h"
#include "platform/resources/template_registry.h"
#include "platform/tween/tween.h"
#include "platform/ui/button.h"
#include "platform/ui/text.h"
#include "screens/game_over_panel_params.h"
#include "screens/moving_coin_animator.h"

class GameOverPanel : public TovanNavigation::PanelView {
 public:
  // Seconds of the score count-down (real time).
  static constexpr float kCountDownSeconds = 1;
  // Seconds of game time between the last coin landing and the end of the panel's sequence.
  static constexpr float kFinishDelay = 1;
  // A drawn score: 100 to 199, times 10.
  static constexpr int kRandomScoreMin = 100;
  static constexpr int kRandomScoreMax = 199;
  static constexpr int kRandomScoreFactor = 10;

  // Class-wide: the end of a won and of a lost level's sequence.
  static inline engine::Event<> NextLevelButtonClicked;
  static inline engine::Event<> RetryButtonClicked;

  engine::Ref<engine::Transform> _victoryContainer;
  engine::Ref<engine::Transform> _defeatContainer;
  engine::Ref<engine::Text> _scoreText;
  engine::Ref<MovingCoinAnimator> _movingCoin;
  // The reward multiplier; active exactly on a won level.
  engine::Ref<engine::GameObject> _multiplyPopup;
  engine::Ref<engine::Button> _regularClaimButton;
  engine::Ref<engine::Button> _regularRetryButton;

  TovanLog::TovLog _log{"GameOverPanel", TovanLog::DebugLevels::Debug};

  using PanelView::Open;
  void Open(const TovanNavigation::PanelParamsPtr& p) override;
  // Deactivates, then reports closed.
  void Close() override;

  // Claims the score times the multiplier (the multiplier passes 1 when the ad is declined).
  void OnRegularClaimButtonClicked(int multiplier);
  // Bound to the retry button: the score is paid as it is.
  void OnRegularRetryButtonClicked();

  // The parameters of the current opening when they were game-over parameters, else null.
  [[nodiscard]] const GameOverPanelParamsPtr& GameOverParams() const { return _params; }
  // The amount the score text shows while it counts down.
  [[nodiscard]] int DisplayedScore() const { return _displayedScore; }

  // Drops the handlers of the static events (between test worlds).
  static void ResetForTesting() {
    NextLevelButtonClicked.Clear();
    RetryButtonClicked.Clear();
  }

  static void DescribeTemplate(engine::ComponentFields<GameOverPanel>& f) {
    f.Field("_victoryContainer", &GameOverPanel::_victoryContainer)
        .Field("_defeatContainer", &GameOverPanel::_defeatContainer)
        .Field("_scoreText", &GameOverPanel::_scoreText)
        .Field("_movingCoin", &GameOverPanel::_movingCoin)
        .Field("_multiplyPopup", &GameOverPanel::_multiplyPopup)
        .Field("_regularClaimButton", &GameOverPanel::_regularClaimButton)
        .Field("_regularRetryButton", &GameOverPanel::_regularRetryButton);
  }

 protected:
  void Awake() override;

 private:
  void SetScoreText(int amount);
  void PlayScoreCountDown(int from, int to);
  void FireCoinFlight();

  GameOverPanelParamsPtr _params;
  int _displayedScore = 0;
  engine::Tween _countDown;
  engine::ScopedSubscription _retryClicked;
};
