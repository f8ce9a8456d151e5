#pragma once
// InGameController: one level attempt at a time. Initialize instantiates the level template of the
// player's level number ("Levels/Level_" + a name of the level list, cycling through the list),
// starts it and changes to the in-game panel; when the level ends it waits a second and changes to
// the game-over panel, whose completion raises GameEnded. Dispose destroys the level.

#include <functional>
#include <string>
#include <vector>

#include "foundation/singleton_behaviour.h"
#include "platform/core/event.h"
#include "platform/core/ref.h"
#include "platform/resources/template_registry.h"
#include "track/level_behaviour.h"

class InGameController : public TovanUtils::SingletonBehaviour<InGameController> {
 public:
  // A level attempt has started (the level is built, before the player's first tap).
  static inline engine::Event<> GameStarted;
  // The player has finished with the game-over panel, with whether the level was won.
  static inline engine::Event<bool> GameEnded;

  // The level names in play order.
  std::vector<std::string> _levelList;
  [[nodiscard]] const std::vector<std::string>& Levels() const { return _levelList; }

  // The level instantiated last; null once it is destroyed.
  [[nodiscard]] LevelBehaviour* CurrentLevel() const { return _currentLevel.Get(); }

  // Instantiates and starts the level of the player's level number; `callback` once it is ready.
  void Initialize(std::function<void()> callback);
  // Destroys the whole instantiated level.
  void Dispose();
  // The template of a level number: "Levels/Level_" + the name of the list at (playerLevel - 1)
  // modulo its length; "" for an empty list.
  [[nodiscard]] std::string GetLevelToLoad(int playerLevel) const;

  static void ResetForTesting();

  static void DescribeTemplate(engine::ComponentFields<InGameController>& f) {
    f.Field("_levelList", &InGameController::_levelList);
  }

 protected:
  void OnAwake() override {}

 private:
  void StartGame();
  void EndGame(bool success);
  void OnLevelCompleted(bool isSuccess);
  void RegisterEvents();
  void UnRegisterEvents();

  engine::Ref<LevelBehaviour> _currentLevel;
  engine::ScopedSubscription _completed;
};
