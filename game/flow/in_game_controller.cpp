/*
 * Takes one attempt from a level number to the game-over panel. Initialize finds and instantiates
 * the template and, once the level is ready, opens the in-game panel, listens for the level's end
 * and raises GameStarted. The level's Completed event ends the listening and starts a routine that
 * shows the game-over panel, whose callback raises GameEnded. The finished level stays until
 * Dispose is called.
 */
#include "game/flow/in_game_controller.h"

#include <memory>
#include <utility>

#include "foundation/coroutine_controller.h"
#include "game/flow/game_content_types.h"
#include "game/player_data.h"
#include "navigation/nav.h"
#include "navigation/panel_manager.h"
#include "platform/core/game_object.h"
#include "platform/core/log.h"
#include "platform/core/random.h"
#include "platform/routine/routine.h"
#include "screens/game_over_panel_params.h"
#include "track/level_behaviour.h"
#include "track/level_loading.h"
#include "track/tutorial_controller.h"

namespace {

// The level's end, a second of game time later: the game-over panel with the level's coins.
engine::Routine EndGameRoutine(bool success) {
  co_yield engine::WaitForSeconds(1);
  engine::Log::Info("GameoverPanel");
  // The coins are drawn at random here; nothing from the played level goes into them.
  const int score = engine::Random::Range(100, 200);
  if (TovanNavigation::PanelManager* panels = TovanNavigation::Nav::Panel()) {
    panels->ChangePanel(std::make_shared<GameOverPanelParams>(
        success, score, [success] { InGameController::GameEnded.Invoke(success); }));
  }
}

}  // namespace

// With three names in the list, levels 1 to 3 take them in order and level 4 returns to the first:
// (4 - 1) % 3 = 0.
std::string InGameController::GetLevelToLoad(int playerLevel) const { return LevelTemplatePath(_levelList, playerLevel); }

void InGameController::Initialize(std::function<void()> callback) {
  const std::string path = GetLevelToLoad(PlayerData::Instance().PlayerLevel());
  if (path.empty()) {
    engine::Log::Error("InGameController: the level list is empty; there is no level to play");
    return;
  }
  // A level that cannot be made stops the cycle here, behind the cover, with the reason logged.
  const LevelLoadResult made = InstantiateLevel(path, &gameObject().world());
  if (made.level == nullptr) return;
  // Stored before the level's own Initialize, so code reached from its callback already finds the
  // level through CurrentLevel.
  _currentLevel = made.level;
  made.level->Initialize([this, callback = std::move(callback)] {
    if (TovanNavigation::PanelManager* panels = TovanNavigation::Nav::Panel())
      panels->ChangePanel(GameContentTypes::InGamePanel);
    // The panel change is requested before this and the callback runs after it, so GameStarted is
    // raised before the caller starts to uncover the screen.
    StartGame();
    if (callback) callback();
  });
}

void InGameController::Dispose() {
  if (LevelBehaviour* level = _currentLevel.Get()) engine::Destroy(&level->gameObject());
  // Cleared at once, so CurrentLevel is null from here on and a repeated Dispose does nothing.
  _currentLevel = nullptr;
}

void InGameController::StartGame() {
  // Connected before GameStarted is raised, so a level that ends during one of its handlers is
  // still heard.
  RegisterEvents();
  GameStarted.Invoke();
}

void InGameController::RegisterEvents() {
  _completed = LevelBehaviour::Completed.Connect([this](bool isSuccess) { OnLevelCompleted(isSuccess); });
}

void InGameController::UnRegisterEvents() { _completed.Reset(); }

void InGameController::OnLevelCompleted(bool isSuccess) {
  EndGame(isSuccess);
  if (TutorialController* tutorials = TutorialController::Instance()) tutorials->StopActiveTutorial();
}

void InGameController::EndGame(bool success) {
  // Dropped first, so a second Completed from the same level cannot start another routine and end
  // the attempt twice.
  UnRegisterEvents();
  TovanCoroutine::CoroutineController::StartCoroutine(EndGameRoutine(success), false);
}

void InGameController::ResetForTesting() {
  GameStarted.Clear();
  GameEnded.Clear();
}
