#include "apps/runner/backend_demo.h"

#include <utility>

#include "foundation/coroutine_controller.h"
#include "gm/initialization_status.h"
#include "gm/tov_gm.h"
#include "gm/tov_gm_controller_base.h"
#include "gm/tov_gm_player_progress.h"
#include "platform/core/game_object.h"

namespace runner {

using TovanGM::TovGm;
using TovanGM::TovGmControllerBase;

BackendDemo::BackendDemo(engine::World& world, const BackendSettings& settings, Say say)
    : world_(world), say_(std::move(say)) {
  TovGm::TovGmTrackerUrl = settings.trackerUrl;
  say_("gm: tracking server " + settings.trackerUrl);
  statusChanged_ = TovGm::StatusChanged.Connect(
      [this](TovanGM::InitializationStatus status) { say_("gm: handshake " + std::string(TovanGM::ToString(status))); });
  initialized_ = TovGm::Initialized.Connect([this](const TovanGM::GmDictionary&, TovanGM::TovGmGameSettings& gameSettings) {
    const auto* config = TovGm::Config();
    say_("gm: player id " + std::to_string(TovGm::PlayerId()) + ", A/B test " + std::to_string(config->AbTestId) +
         " group " + std::to_string(config->AbTestGroup) + ", server time " + TovGm::ServerTime().ToString() +
         ", progress tracking " + (gameSettings.TrackProgress() ? "on" : "off"));
  });
  TovGmControllerBase::DoAfterInitialized([this] {
    say_(std::string("gm: client ready") + (TovGm::IsInitialized() ? "" : " (offline, from the stored settings)"));
    TovGm::PlayerProgress()->StartProgress();
    levelStarted_ = true;
    say_("gm: level step " + TovanGM::TovGmPlayerProgress::LevelStepName(TovanGM::TovGmPlayerProgress::ProgressLevel()) +
         " started");
  });

  engine::AwakeBatch batch(world_);
  auto& object = world_.CreateGameObject("TovGmController");
  auto& boot = object.AddComponent<TovanGames::TovGmController>();
  boot._gameId = settings.gameId;
  boot._secretKey = settings.secretKey;
}

void BackendDemo::FinishLevel() {
  if (!levelStarted_) {
    say_("gm: the client never became ready; no level step to report");
    return;
  }
  const std::string step =
      TovanGM::TovGmPlayerProgress::LevelStepName(TovanGM::TovGmPlayerProgress::ProgressLevel());
  TovGm::PlayerProgress()->StopProgress(1);
  say_("gm: level step " + step + " finished; reporting it");
}

bool BackendDemo::ReportsSettled() const {
  const auto* progress = TovGm::PlayerProgress();
  return progress == nullptr || (progress->FinalizedProgress().Count() == 0 && progress->WaitingToBeSent().empty() &&
                                 !TovanCoroutine::CoroutineController::IsCoroutineRunning("gmSendProgress"));
}

}  // namespace runner
