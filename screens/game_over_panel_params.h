#pragma once
// GameOverPanelParams: what opens the game-over panel: whether the level was won, the coins it
// earned and what to call once the player has finished with the panel.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "game/flow/game_content_types.h"
#include "navigation/panel_params.h"

class GameOverPanelParams : public TovanNavigation::PanelParams {
 public:
  // A score of kRandomScore asks the panel to draw one.
  static constexpr std::int32_t kRandomScore = -1;

  GameOverPanelParams(bool isSuccess, std::int32_t score, std::function<void()> onCompleted)
      : PanelParams(GameContentTypes::GameOverPanel),
        IsSuccess(isSuccess),
        Score(score),
        OnCompleted(std::move(onCompleted)) {}

  bool IsSuccess = false;
  // The coins earned; the panel multiplies it in place when the player claims.
  std::int32_t Score = 0;
  // Called once when the panel's sequence has finished.
  std::function<void()> OnCompleted;

  [[nodiscard]] std::shared_ptr<TovanNavigation::PanelParams> CreateShallowCopy() const override {
    return std::make_shared<GameOverPanelParams>(*this);
  }
  [[nodiscard]] std::string ToString() const override {
    return "GameOverPanelParams(" + ContentType + ", " + (IsSuccess ? "success" : "failure") + ", " +
           std::to_string(Score) + ")";
  }
};

using GameOverPanelParamsPtr = std::shared_ptr<GameOverPanelParams>;
