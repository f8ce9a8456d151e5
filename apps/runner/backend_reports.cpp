/*
 * Narrates a tracking client that already exists, and waits for its reports at the end of a run.
 * The constructor subscribes to the client's static events and tells the handshake, the player's
 * data and the quality level as they arrive. During play, TakeQualitySnapshot and
 * ApplyQualityResult take turns driving live tuning. Settle pauses the app to close the session,
 * then steps frames while the client is online and ReportsSettled is false, within two time
 * limits.
 */
#include "apps/runner/backend_reports.h"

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

// The tracker address is only read here; the client is expected to be configured and made before
// this object.
BackendReports::BackendReports(engine::World& world, Say say) : world_(world), say_(std::move(say)) {
  say_("gm: tracking server " + TovGm::TovGmTrackerUrl);
  // Offline the handshake cycles every 10 s; its first round is told, and then its end.
  statusChanged_ = TovGm::StatusChanged.Connect([this](TovanGM::InitializationStatus status) {
    // After the first failure only Initialized passes. Failed, a retry's statuses and Failed again
    // thus give one line, followed by one more if the handshake succeeds. The flag is not cleared
    // afterwards, so later statuses other than Initialized stay quiet too.
    if (handshakeFailed_ && status != TovanGM::InitializationStatus::Initialized) return;
    say_("gm: handshake " + std::string(TovanGM::ToString(status)) +
         (status == TovanGM::InitializationStatus::Failed ? " (retried every 10 s)" : ""));
    if (status == TovanGM::InitializationStatus::Failed) handshakeFailed_ = true;
  });
  initialized_ = TovGm::Initialized.Connect([this](const TovanGM::GmDictionary&, TovanGM::TovGmGameSettings& gameSettings) {
    const auto* config = TovGm::Config();
    say_("gm: player id " + std::to_string(TovGm::PlayerId()) + ", A/B test " + std::to_string(config->AbTestId) +
         " group " + std::to_string(config->AbTestGroup) + ", server time " + TovGm::ServerTime().ToString() +
         ", progress tracking " + (gameSettings.TrackProgress() ? "on" : "off"));
  });
  // The one-shot has no subscription to drop, so it can fire after this object is gone. It
  // therefore holds a weak pointer to `alive_`, which expires with the object, and must test it
  // before touching `this`.
  TovGmControllerBase::DoAfterInitialized([alive = std::weak_ptr<int>(alive_), this] {
    if (alive.expired()) return;
    say_(std::string("gm: client ready") + (TovGm::IsInitialized() ? "" : " (offline, from the stored settings)"));
  });
  // The boot component has made the client: its live tuning tells the level it picks here.
  if (TovanGM::TovGmLiveTune* tune = TovGm::LiveTune()) {
    qualityApplied_ = tune->QualitySettingsApplied.Connect(
        [this](int level) { say_("gm: quality level " + std::to_string(level) + " applied"); });
    // Remote means the server chose the level and Runtime that it was measured in this run; the
    // remaining case reads as stored.
    tuningCompleted_ = tune->TuningCompleted.Connect([this](int level, int fps, TovanGM::LiveTuneSource source) {
      say_("gm: quality tuning done: level " + std::to_string(level) + " at " + std::to_string(fps) + " fps (" +
           std::string(source == TovanGM::LiveTuneSource::Remote    ? "from the server"
                       : source == TovanGM::LiveTuneSource::Runtime ? "measured here"
                                                                    : "stored") +
           ")");
    });
  }
}

void BackendReports::TakeQualitySnapshot(float seconds) {
  TovanGM::TovGmLiveTune* tune = TovGm::LiveTune();
  // The checks run from cheap absence to state: no tuner, client offline, tuning done, sampling
  // already running, or a result not yet applied. Each makes the call a no-op, so callers can ask
  // at every suitable moment without tracking the tuner themselves.
  if (tune == nullptr || !TovGm::IsInitialized() || tune->IsTuningCompleted || tune->IsSampling() ||
      tune->IsWaitingForApplyResult())
    return;
  tune->TakeSnapshot(seconds);
}

void BackendReports::ApplyQualityResult() {
  TovanGM::TovGmLiveTune* tune = TovGm::LiveTune();
  // The waiting flag is the precondition for ApplyResult. A level that ends before its snapshot is
  // complete therefore leaves the quality as it is.
  if (tune != nullptr && !tune->IsTuningCompleted && tune->IsWaitingForApplyResult()) tune->ApplyResult();
}

void BackendReports::EndSession() {
  // An offline client is not paused at all, so neither the line nor the pause message goes out.
  if (!TovGm::IsInitialized()) return;
  say_("gm: the app goes to the background; its foreground seconds become a session entry");
  world_.SendApplicationPause(true);
}

void BackendReports::Settle(engine::ManualClock* manual) {
  EndSession();
  // Five seconds of the world's real time: on a manual clock as many frames of it, however fast.
  const double until = world_.time().UnscaledTime() + 5;
  // The second limit is wall time, and whichever runs out first ends the loop. With a manual
  // clock, 5 s is about 300 frames of 1/60 s; if those frames are slow, the wall limit cuts them
  // short.
  const auto wallUntil = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // Being offline ends the wait at once, as no tracker could acknowledge anything; this is tested
  // again before each frame.
  while (TovGm::IsInitialized() && !ReportsSettled() && world_.time().UnscaledTime() < until &&
         std::chrono::steady_clock::now() < wallUntil) {
    // Seconds or impressions that came while an entry was out (an ad at the end) make one more.
    if (TovanGM::TovGmReporting* reporting = TovGm::Reporting(); reporting != nullptr) {
      TovanGM::TovGmSessionReporting& session = reporting->SessionReporting();
      // "{}" is the text of an empty entry. Requiring it for the sent data keeps a second entry
      // from starting while one is unacknowledged, and requiring seconds or impressions avoids
      // sending an entry with nothing in it.
      if (!session.IsSessionDataUpdateInProgress() && TovanGM::TovGmSessionReporting::SentSessionDataText() == "{}" &&
          (TovanGM::TovGmSessionReporting::Duration() > 0 || TovanGM::TovGmSessionReporting::RawImpressionData() != "{}"))
        session.ReportSession(0, false);
    }
    // The clock advances before the step so that the frame sees the new time, and the socket wait
    // follows so that replies can arrive for the next frame.
    if (manual != nullptr) manual->Advance(1.0 / 60);
    world_.Step();
    engine::Http::WaitForSockets(16);
  }
  say_(ReportsSettled() ? "gm: the tracker took every report and session entry; their keys are acknowledged"
                        : "gm: what the tracker has not taken is stored and goes out with the next start");
  if (const TovanGM::TovGmLiveTune* tune = TovGm::LiveTune(); tune != nullptr && TovGm::IsInitialized()) {
    std::string measured;
    // Builds a list such as "58 fps at level 2, 41 fps at level 3", dropping the fraction of each
    // rate. It stays empty without samples, and the parenthesis is then left out.
    for (const auto& [level, fps] : tune->PreviousSamples())
      measured += (measured.empty() ? "" : ", ") + std::to_string(static_cast<int>(fps)) + " fps at level " +
                  std::to_string(level);
    say_("gm: quality level " + std::to_string(tune->CurrentQualitySetting()) + " on this machine" +
         (tune->IsTuningCompleted ? ", tuning done" : ", tuning goes on") +
         (measured.empty() ? "" : " (measured " + measured + ")"));
  }
}

// A missing progress object counts as settled, and so does session data while offline. Online, the
// acknowledged key string must be empty as well as the sent data, so an entry whose keys are still
// being confirmed keeps this false.
bool BackendReports::ReportsSettled() const {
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
