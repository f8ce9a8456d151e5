/*
 * Runs the tracking permission flow on a platform that has none: attempts finish at once and the
 * status stays as it started. The state lives in one shared record, whose remote settings are made
 * on first need by the request methods, while the record of past requests is kept in PlayerPrefs.
 */
#include "gm/tov_gm_idfa_controller.h"

#include <utility>

#include "gm/remote_variable.h"
#include "platform/device/application.h"
#include "platform/prefs/player_prefs.h"

namespace TovanGM {
namespace {

using engine::PlayerPrefs;

// The four remote settings stay null until Initialize makes them together, so testing one pointer
// is enough to know about all of them.
struct State {
  IDFAAuthorizationStatus status = IDFAAuthorizationStatus::NotNecessary;
  std::function<void()> callback;
  std::unique_ptr<RemoteInt> interval;
  std::unique_ptr<RemoteInt> initialThreshold;
  std::unique_ptr<RemoteBool> enabled;
  std::unique_ptr<RemoteBool> withCustomUi;
};

// Never torn down at exit: the remote settings in it are subscribed to the settings store.
State& S() {
  static State* state = new State;
  return *state;
}

}  // namespace

TovanLog::TovLog& TovGmIDFAController::Log() {
  static TovanLog::TovLog log("TovGmIDFAController", TovanLog::DebugLevels::Debug);
  return log;
}

IDFAAuthorizationStatus TovGmIDFAController::AuthorizationStatus() { return S().status; }

bool TovGmIDFAController::IsAuthorizationNeeded() {
  // The consent flow exists on iOS only; this build never runs it.
  Log().Debug("Request Authorization is ONLY avaliable in iOS", "IsAuthorizationNeeded");
  return false;
}

void TovGmIDFAController::TryToInitiateAuthorization(bool /*overrideInterval*/, bool /*atStart*/,
                                                     std::function<void()> callback) {
  // Must be stored before ExecuteCallback, which takes it from there. A callback still waiting
  // from an earlier attempt would be replaced.
  S().callback = std::move(callback);
  (void)IsAuthorizationNeeded();  // this platform has no consent flow: only its log line
  ExecuteCallback();
}

void TovGmIDFAController::ExecuteCallback() {
  // The slot is emptied before the call, so a callback that starts a new attempt can store its own
  // without having it wiped afterwards, and no callback runs twice.
  std::function<void()> callback = std::exchange(S().callback, nullptr);
  if (callback) callback();
}

void TovGmIDFAController::TriggerRequestAuthorization(bool atStart, bool isInitial) {
  if (S().withCustomUi == nullptr) Initialize();
  // With a custom UI the handlers of the event take over, and no request is made or recorded here.
  if (S().withCustomUi->Value()) {
    IDFACustomUiAuthorizationInitiated.Invoke(atStart, isInitial);
    return;
  }
  RequestAuthorization(false, false);
}

void TovGmIDFAController::RequestAuthorization(bool /*atStart*/, bool /*isInitial*/) {
  if (S().enabled == nullptr) Initialize();
  // Asks at most once: after the flag below is stored, later calls stop here, also after a
  // restart.
  if (!S().enabled->Value() || IDFAAuthorizationRequested()) return;
  PlayerPrefs::SetInt("idfaAuthorizationRequested", 1);
  (void)IsAuthorizationNeeded();  // this platform has no consent flow: only its log line
}

// Calling it again replaces the settings objects. The second argument is the default value for
// each.
void TovGmIDFAController::Initialize() {
  State& s = S();
  s.interval = std::make_unique<RemoteInt>("idfaAuthorizationInterval", 3);
  s.initialThreshold = std::make_unique<RemoteInt>("idfaAuthorizationInitialThreshold", 1);
  s.enabled = std::make_unique<RemoteBool>("idfaAuthorizationEnabled", true);
  s.withCustomUi = std::make_unique<RemoteBool>("idfaAuthorizationWithCustomUi", false);
}

// A key that was never written reads as 0, so this is false until RequestAuthorization has stored
// 1.
bool TovGmIDFAController::IDFAAuthorizationRequested() { return PlayerPrefs::GetInt("idfaAuthorizationRequested", 0) == 1; }
int TovGmIDFAController::IDFAAuthorizationTotalTryCount() { return PlayerPrefs::GetInt("idfaAuthorizationTotalTryCount", 0); }
bool TovGmIDFAController::IDFAAuthorizationInGameInitialShown() {
  return PlayerPrefs::GetInt("idfaAuthorizationInGameInitialShown", 0) == 1;
}

// Drops a waiting callback without running it. The flags in PlayerPrefs survive, so a test that
// needs a fresh start must clear them too.
void TovGmIDFAController::ResetForTesting() { S() = State{}; }

}  // namespace TovanGM
