#pragma once
// GameController: the whole game, one per run. When it is created it loads the player's values,
// opens the loading panel and waits for the back-end client; then it plays level after level for
// ever: cover the screen, build the level, uncover, and when the player has finished with the
// game-over panel report the attempt, move the level number on after a win and load the next.
//
//   // the UI scene's managers and the cover exist first; then:
//   world.CreateGameObject("Game").AddComponent<GameController>();

#include <functional>
#include <memory>
#include <vector>

#include "foundation/singleton_behaviour.h"
#include "platform/core/event.h"
#include "platform/resources/template_registry.h"

class GameController : public TovanUtils::SingletonBehaviour<GameController> {
 public:
  // Raised with the new value whenever IsInitialized changes.
  static inline engine::Event<bool> Initialized;
  // The player tried to buy something they cannot afford; the coin counter shakes.
  static inline engine::Event<> InsufficientFundOccured;

  [[nodiscard]] bool IsInitialized() const { return _isInitialized; }
  void SetIsInitialized(bool value);

  // Runs `action` now when the game has started, else once when it does.
  void DoAfterInitialized(std::function<void()> action);
  // Raises InsufficientFundOccured.
  void InsufficientFunds();

  // Drops the handlers of the static events (between test worlds).
  static void ResetForTesting();

  static void DescribeTemplate(engine::ComponentFields<GameController>& /*f*/) {}

 protected:
  void OnAwake() override;
  void OnApplicationPause(bool paused) override;
  void OnApplicationQuit() override;

 private:
  void InitializeGame();
  void LoadMiniGame();
  void OnGameStarted();
  void OnGameEnded(bool success);

  bool _isInitialized = false;
  engine::ScopedSubscription _gameStarted;
  engine::ScopedSubscription _gameEnded;
  std::vector<std::shared_ptr<engine::ScopedSubscription>> _waiting;  // DoAfterInitialized's one-shots
};
