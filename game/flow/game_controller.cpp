/*
 * Runs the game as a loop of level attempts. OnAwake prepares the stats and the loading panel,
 * then leaves InitializeGame to run when the back-end client is ready; that marks the game
 * initialized and calls LoadMiniGame. From there InGameController's static events drive the loop:
 * GameStarted starts the progress record, and GameEnded stops it, updates the player's data,
 * clears the old level away and calls LoadMiniGame again.
 */
#include "game/flow/game_controller.h"

#include <limits>
#include <utility>

#include "attribution/tov_facebook_controller.h"
#include "game/crossfade_behaviour.h"
#include "game/flow/game_content_types.h"
#include "game/flow/in_game_controller.h"
#include "game/player_data.h"
#include "game/player_stats.h"
#include "gm/tov_gm.h"
#include "gm/tov_gm_controller_base.h"
#include "gm/tov_gm_player_progress.h"
#include "navigation/nav.h"
#include "navigation/panel_manager.h"
#include "platform/core/log.h"
#include "platform/device/input.h"

namespace {

TovanNavigation::PanelManager* Panels() { return TovanNavigation::Nav::Panel(); }

}  // namespace

void GameController::SetIsInitialized(bool value) {
  if (_isInitialized == value) return;
  // The flag changes before the event is raised, because the handlers made by DoAfterInitialized
  // check the flag and not the event's argument.
  _isInitialized = value;
  Initialized.Invoke(value);
}

void GameController::DoAfterInitialized(std::function<void()> action) {
  if (!action) return;
  if (_isInitialized) {
    action();
    return;
  }
  // One-shot: the handler drops itself once it has run.
  auto subscription = std::make_shared<engine::ScopedSubscription>();
  // Weak on purpose: with a strong pointer the handler would keep its own subscription alive, and
  // releasing _waiting could no longer disconnect it.
  std::weak_ptr<engine::ScopedSubscription> own = subscription;
  *subscription = Initialized.Connect([self = engine::Ref<GameController>(this), own, action = std::move(action)](bool) {
    GameController* game = self.Get();
    // Initialized is raised for false as well; the handler then stays connected and waits for the
    // change to true.
    if (game == nullptr || !game->_isInitialized) return;
    if (const auto subscription = own.lock()) subscription->Reset();
    action();
  });
  // Held by the game, so the one-shot ends with it when it never runs.
  _waiting.push_back(std::move(subscription));
}

void GameController::InsufficientFunds() { InsufficientFundOccured.Invoke(); }

void GameController::OnAwake() {
  // The stats come first, since the level number that picks the level to build is read from the
  // player's data.
  ZanStats::PlayerStats::Initialize(PlayerData::Stats());
  engine::Input::SetMultiTouchEnabled(false);
  if (TovanNavigation::PanelManager* panels = Panels()) panels->Open(GameContentTypes::LoadingPanel);
  // The game may go before the client is ready (a test, an app closed on its loading panel).
  TovanGM::TovGmControllerBase::DoAfterInitialized([self = engine::Ref<GameController>(this)] {
    if (GameController* game = self.Get()) game->InitializeGame();
  });
}

void GameController::InitializeGame() {
  SetIsInitialized(true);
  LoadMiniGame();
}

void GameController::LoadMiniGame() {
  CrossfadeBehaviour* cover = CrossfadeBehaviour::Instance();
  InGameController* inGame = InGameController::Instance();
  if (cover == nullptr || inGame == nullptr) {
    engine::Log::Error("GameController: the scene needs a CrossfadeBehaviour and an InGameController to play");
    return;
  }
  // The steps inside run later, when the scene may already be gone, so each looks its object up
  // again instead of capturing the pointers checked above. EndTransition waits for the level's
  // ready callback, which keeps the building hidden behind the cover.
  cover->BeginTransition([] {
    if (InGameController* controller = InGameController::Instance()) {
      controller->Initialize([] {
        if (CrossfadeBehaviour* crossfade = CrossfadeBehaviour::Instance()) crossfade->EndTransition(nullptr);
      });
    }
  });
  // Both at once, before the fade has finished; each hears one attempt and lets go.
  _gameStarted = InGameController::GameStarted.Connect([this] { OnGameStarted(); });
  _gameEnded = InGameController::GameEnded.Connect([this](bool success) { OnGameEnded(success); });
}

void GameController::OnGameStarted() {
  _gameStarted.Reset();
  if (TovanGM::TovGmPlayerProgress* progress = TovanGM::TovGm::PlayerProgress()) progress->StartProgress();
}

void GameController::OnGameEnded(bool success) {
  _gameEnded.Reset();
  PlayerData& player = PlayerData::Instance();
  // Success is not consulted here: a lost first attempt also sends the report and sets the flag,
  // and the flag then holds back further reports.
  if (!player.FirstLevelCompleted()) {
    TovanFacebook::TovFacebookController::ReportFirstLevelCompleted();
    player.SetFirstLevelCompleted(true);
  }
  if (TovanGM::TovGmPlayerProgress* progress = TovanGM::TovGm::PlayerProgress()) progress->StopProgress(success ? 1 : 0);
  // The level at the top of its range (a stored value at INT_MAX) stays there rather than overflow.
  if (success && player.PlayerLevel() < std::numeric_limits<int>::max()) player.SetPlayerLevel(player.PlayerLevel() + 1);
  // The old level has to go before the next load, because Initialize overwrites the stored level
  // and Dispose could then no longer reach this one.
  if (InGameController* inGame = InGameController::Instance()) inGame->Dispose();
  if (TovanNavigation::PanelManager* panels = Panels()) panels->Close();
  // The level number is settled by now: after a win at level 4 this loads level 5, after a loss
  // level 4 again.
  LoadMiniGame();
}

void GameController::OnApplicationPause(bool paused) {
  // Saved when the pause begins, since a mobile system may end a paused app without a quit call.
  if (paused) ZanStats::PlayerStats::SaveDirtyStats();
}

void GameController::OnApplicationQuit() { ZanStats::PlayerStats::SaveDirtyStats(); }

void GameController::ResetForTesting() {
  // Static events outlive the controller, so handlers left here would still be called in the next
  // world.
  Initialized.Clear();
  InsufficientFundOccured.Clear();
}
