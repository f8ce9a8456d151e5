/*
 * Boots the tracking client inside a world and narrates it through the `say_` callback. The
 * constructor sets the tracker address, subscribes to the client's static events, and only then
 * creates the boot component, so the first handshake statuses are heard. Readiness starts a level
 * step, which FinishLevel later stops and hands over for reporting. Settle ends the session and
 * steps frames until ReportsSettled or a time limit, since the reports leave during those frames.
 */
#include "apps/runner/backend_demo.h"

#include <chrono>
#include <utility>

#include "foundation/coroutine_controller.h"
#include "gm/initialization_status.h"
#include "gm/tov_gm.h"
#include "gm/tov_gm_controller_base.h"
#include "gm/tov_gm_live_tune.h"
#include "gm/tov_gm_session_reporting.h"
#include "gm/tov_gm_player_progress.h"
#include "gm/tov_gm_reporting.h"
#include "platform/core/game_object.h"
#include "platform/net/http.h"

namespace runner {

using TovanGM::TovGm;
using TovanGM::TovGmControllerBase;

BackendDemo::BackendDemo(engine::World& world, const BackendSettings& settings, Say say)
    : world_(world), say_(std::move(say)) {
  // The address is static client state and has to be in place before the boot component below
  // makes the client.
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
  // This callback also runs when the client ends up offline, which is why it asks IsInitialized
  // for the wording. The level step starts here and not in the constructor because PlayerProgress
  // is dereferenced without a null check, so the client must exist by then.
  TovGmControllerBase::DoAfterInitialized([this] {
    say_(std::string("gm: client ready") + (TovGm::IsInitialized() ? "" : " (offline, from the stored settings)"));
    TovGm::PlayerProgress()->StartProgress();
    levelStarted_ = true;
    say_("gm: level step " + TovanGM::TovGmPlayerProgress::LevelStepName(TovanGM::TovGmPlayerProgress::ProgressLevel()) +
         " started");
  });

  {
    // The batch holds back the awakening until this scope closes, so the component wakes with the
    // game id and secret key already assigned. Moving these assignments out of the braces would
    // wake it with its default values.
    engine::AwakeBatch batch(world_);
    auto& object = world_.CreateGameObject("TovGmController");
    auto& boot = object.AddComponent<TovanGames::TovGmController>();
    boot._gameId = settings.gameId;
    boot._secretKey = settings.secretKey;
  }
  // The boot component has made the client: its live tuning tells the level it picks here.
  if (TovanGM::TovGmLiveTune* tune = TovGm::LiveTune()) {
    qualityApplied_ = tune->QualitySettingsApplied.Connect(
        [this](int level) { say_("gm: quality level " + std::to_string(level) + " applied"); });
    // The source picks the closing words: level 2 at 58 fps with Runtime reads "level 2 at 58 fps
    // (measured here)". A source that is neither Remote nor Runtime is told as stored.
    tuningCompleted_ = tune->TuningCompleted.Connect([this](int level, int fps, TovanGM::LiveTuneSource source) {
      say_("gm: quality tuning done: level " + std::to_string(level) + " at " + std::to_string(fps) + " fps (" +
           std::string(source == TovanGM::LiveTuneSource::Remote    ? "from the server"
                       : source == TovanGM::LiveTuneSource::Runtime ? "measured here"
                                                                    : "stored") +
           ")");
    });
  }
}

void BackendDemo::FinishLevel() {
  // `levelStarted_` is set only in the readiness callback, so this guard also keeps StopProgress
  // from running without a started step.
  if (!levelStarted_) {
    say_("gm: the client never became ready; no level step to report");
    return;
  }
  // The name is read before the stop, so the line names the step being ended whatever the stop
  // does to the current level.
  const std::string step =
      TovanGM::TovGmPlayerProgress::LevelStepName(TovanGM::TovGmPlayerProgress::ProgressLevel());
  TovGm::PlayerProgress()->StopProgress(1);
  say_("gm: level step " + step + " finished; reporting it");
}

void BackendDemo::TakeQualitySnapshot(float seconds) {
  TovanGM::TovGmLiveTune* tune = TovGm::LiveTune();
  // A snapshot starts only on an initialized client with tuning open, no sampling under way and no
  // earlier measurement waiting. The last condition makes the calls alternate: ApplyQualityResult
  // has to consume one result before the next snapshot is taken.
  if (tune == nullptr || !TovGm::IsInitialized() || tune->IsTuningCompleted || tune->IsSampling() ||
      tune->IsWaitingForApplyResult())
    return;
  tune->TakeSnapshot(seconds);
}

void BackendDemo::ApplyQualityResult() {
  TovanGM::TovGmLiveTune* tune = TovGm::LiveTune();
  // Without a measurement waiting this does nothing, so it may be called at any level end, even
  // when no snapshot was taken.
  if (tune != nullptr && !tune->IsTuningCompleted && tune->IsWaitingForApplyResult()) tune->ApplyResult();
}

void BackendDemo::EndSession() {
  if (!TovGm::IsInitialized()) return;
  say_("gm: the app goes to the background; its foreground seconds become a session entry");
  world_.SendApplicationPause(true);
}

void BackendDemo::Settle(engine::ManualClock* manual) {
  EndSession();
  // The limit is wall time even with a manual clock, so an unreachable tracker holds the program
  // for about five seconds at most, plus the frame in progress.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!ReportsSettled() && std::chrono::steady_clock::now() < until) {
    // Seconds or impressions that came while an entry was out (an ad at the end) make one more.
    if (TovanGM::TovGmReporting* reporting = TovGm::Reporting(); reporting != nullptr && TovGm::IsInitialized()) {
      TovanGM::TovGmSessionReporting& session = reporting->SessionReporting();
      // A new entry is made only when no update runs and the sent text is back to the empty object
      // "{}", so one entry is out at a time. Remaining seconds or impressions would otherwise keep
      // ReportsSettled false until the limit.
      if (!session.IsSessionDataUpdateInProgress() && TovanGM::TovGmSessionReporting::SentSessionDataText() == "{}" &&
          (TovanGM::TovGmSessionReporting::Duration() > 0 || TovanGM::TovGmSessionReporting::RawImpressionData() != "{}"))
        session.ReportSession(0, false);
    }
    // A manual clock stands still unless advanced, so it moves before the step; without it, waits
    // measured in world time would not end.
    if (manual != nullptr) manual->Advance(1.0 / 60);
    world_.Step();
    engine::Http::WaitForSockets(16);
  }
  // The state is asked again here because the loop can end by either condition.
  say_(ReportsSettled() ? "gm: the tracker took every report and session entry; their keys are acknowledged"
                        : "gm: what the tracker has not taken is stored and goes out with the next start");
  if (const TovanGM::TovGmLiveTune* tune = TovGm::LiveTune(); tune != nullptr && TovGm::IsInitialized()) {
    std::string measured;
    // The frame rate is cut to a whole number, not rounded: 58.7 at level 2 reads "58 fps at level
    // 2". Later samples are joined with a comma.
    for (const auto& [level, fps] : tune->PreviousSamples())
      measured += (measured.empty() ? "" : ", ") + std::to_string(static_cast<int>(fps)) + " fps at level " +
                  std::to_string(level);
    say_("gm: quality level " + std::to_string(tune->CurrentQualitySetting()) + " on this machine" +
         (tune->IsTuningCompleted ? ", tuning done" : ", tuning goes on") +
         (measured.empty() ? "" : " (measured " + measured + ")"));
  }
}

// Progress is settled when nothing finalized remains, nothing waits to be sent and the sending
// coroutine has stopped; the coroutine check covers a report still in flight. Session data counts
// only for an initialized client, and then all four of its stores must be empty.
bool BackendDemo::ReportsSettled() const {
  const auto* progress = TovGm::PlayerProgress();
  const bool progressSettled =
      progress == nullptr || (progress->FinalizedProgress().Count() == 0 && progress->WaitingToBeSent().empty() &&
                              !TovanCoroutine::CoroutineController::IsCoroutineRunning("gmSendProgress"));
  using TovanGM::TovGmSessionReporting;
  const bool sessionSettled = !TovGm::IsInitialized() ||
                              (TovGmSessionReporting::SentSessionDataText() == "{}" &&
                               TovGmSessionReporting::UpdatedSessionDataKeyString().empty() &&
                               TovGmSessionReporting::Duration() == 0 &&
                               TovGmSessionReporting::RawImpressionData() == "{}");
  return progressSettled && sessionSettled;
}

}  // namespace runner
