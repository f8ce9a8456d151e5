/*
 * Drives the start of the back-end client from the engine's component callbacks. OnAwake sets up
 * the static facade and hooks the quality level, and must come before Start, which creates the
 * config and launches the handshake. Once the remote settings store is initialized, the static
 * flag flips and the waiting actions run, among them the minimum version check. Pause, focus and
 * quit calls are passed on as static events, with the last active time saved on the way. The
 * _isSetUp flag keeps an instance that never ran OnAwake out of these paths.
 */
#include "gm/tov_gm_controller_base.h"

#include <memory>

#include "foundation/coroutine_controller.h"
#include "foundation/internet_connection_controller.h"
#include "gm/tov_gm.h"
#include "gm/tov_gm_idfa_controller.h"
#include "gm/tov_gm_live_tune.h"
#include "gm/tov_remote_settings_provider.h"
#include "gm/value_text.h"
#include "platform/core/game_object.h"
#include "platform/core/ref.h"
#include "platform/core/world.h"
#include "platform/device/application.h"
#include "platform/device/screen.h"

namespace TovanGM {
namespace {

const char* BoolText(bool value) { return value ? "True" : "False"; }

}  // namespace

// A one-way latch: false and repeated calls are ignored, so Initialized is raised once. The flag
// is set before the event because the waiting actions go through DoAfterInitialized again and must
// find it true, or they would subscribe anew.
void TovGmControllerBase::SetIsInitialized(bool value) {
  if (!value || _isInitialized) return;
  _isInitialized = true;
  Initialized.Invoke();
}

// Runs the action at once, inside this call, when already initialized; otherwise it waits for the
// event. An empty action is dropped.
void TovGmControllerBase::DoAfterInitialized(std::function<void()> action) {
  if (!action) return;
  if (_isInitialized) {
    action();
    return;
  }
  // Raised once the flag is set; a stray raise before that leaves the action waiting.
  Initialized.SubscribeOnce([action = std::move(action)]() mutable { DoAfterInitialized(std::move(action)); });
}

void TovGmControllerBase::OnAwake() {
  if (engine::World* world = engine::World::Current()) world->DontDestroyOnLoad(gameObject());
  // Stays true until the first fixed update is over; meanwhile pause and focus events are held
  // back.
  _firstFrame = true;
  _isSetUp = true;
  _log.SetComponentName(ClassName());

  // The callbacks hold this reference instead of a bare pointer and check it on each use, because
  // they can run after the component is gone.
  engine::Ref<TovGmControllerBase> self(this);
  TovanCoroutine::CoroutineController::DoAfterFixedUpdate([self] {
    TovGmControllerBase* boot = self.Get();
    if (boot == nullptr) return;
    boot->_firstFrame = false;
    boot->_log.Debug("First frame finished!");
  });

  TovanUtils::InternetConnectionController::Initialize();

  // iOS takes the store id from the settings, while Android and Windows use the application's own
  // identifier. On other platforms it stays empty, and an empty id gives no store page address.
  std::string storeIdentifier;
  switch (engine::Application::platform()) {
    case engine::RuntimePlatform::Android:
    case engine::RuntimePlatform::Windows:
      storeIdentifier = engine::Application::identifier();
      break;
    case engine::RuntimePlatform::IOS:
      storeIdentifier = _gameSettings.AppStoreId;
      break;
    default:
      break;
  }
  // The object itself is not needed afterwards: its constructor fills the static state. It must
  // run before LiveTune() is asked for below, which is null until then.
  TovGm gm(TovGmGameSettings(storeIdentifier, _gameSettings.LegacyMarketingEnabled, _gameSettings.SubscriptionEnabled,
                             _gameSettings.PersistentProgressEnabled));

  if (TovGmLiveTune* liveTune = TovGm::LiveTune()) {
    _qualitySubscription = liveTune->QualitySettingsApplied.Connect([self](int qualitySetting) {
      if (TovGmControllerBase* boot = self.Get()) boot->OnQualitySettingsApplied(qualitySetting);
    });
  }
}

// A duplicate that removes itself never ran OnAwake: it does nothing.
void TovGmControllerBase::Start() {
  if (!_isSetUp) return;
  _log.Debug("Initializing", "Start");
  _config = TovGmConfig::Create(_gameId, _secretKey);
  // Readiness of this component follows the remote settings store, not the handshake directly. The
  // hook is placed before Initialize starts the work it waits for.
  TovGm::RemoteSettings().DoAfterInitialized([] { SetIsInitialized(true); });
  TovGm::Initialize(_config);

  engine::Ref<TovGmControllerBase> self(this);
  DoAfterInitialized([self] {
    TovGmControllerBase* boot = self.Get();
    if (boot == nullptr) return;
    // Read inside the action, so the value is taken once the remote settings are initialized
    // rather than when Start runs.
    if (boot->IdfaAuthenticationOnInitialize.Value()) TovGmIDFAController::TryToInitiateAuthorization(true, true, {});
    const std::optional<bool> updateRequired = boot->IsUpdateRequired();
    // An empty result means the versions could not be compared; it raises nothing and is not
    // treated as a required update.
    if (updateRequired.has_value() && *updateRequired) {
      boot->_log.Error("Min Client Version requirement does NOT satisfied!", "Start");
      UpdateRequired.Invoke();
    }
  });
}

std::optional<bool> TovGmControllerBase::IsUpdateRequired() {
  if (!TovGm::IsInitialized() || TovGm::Config() == nullptr) {
    _log.Error("Tovan GM is not initialized yet!", "IsUpdateRequired");
    return std::nullopt;
  }
  const float clientVersion = TovGm::Config()->ClientVersion();
  const float minClientVersion = TovGm::GameSettings().MinClientVersion();
  _log.Debug("ClientVersion: " + FormatGeneral(clientVersion), "IsUpdateRequired");
  _log.Debug("MinClientVersion: " + FormatGeneral(minClientVersion), "IsUpdateRequired");
  // Strictly greater: with a minimum of 1.5, client 1.4 must update and client 1.5 need not.
  return minClientVersion > clientVersion;
}

void TovGmControllerBase::OnApplicationPause(bool paused) {
  if (!_isSetUp) return;
  _log.Debug(BoolText(paused), "OnApplicationPause");
  // Saved when pausing, not when resuming, and before the event, so listeners already read the new
  // time. The config check skips a pause that comes before Start.
  if (paused && !_firstFrame && _config != nullptr) TovGmConfig::SetLastActiveAt(engine::DateTime::UtcNow());
  if (_firstFrame) {
    _log.Debug("On first frame. Will not fire Pause event.", "OnApplicationPause");
    return;
  }
  PauseStateChanged.Invoke(paused);
}

void TovGmControllerBase::OnApplicationFocus(bool focused) {
  if (!_isSetUp) return;
  _log.Debug(BoolText(focused), "OnApplicationFocus");
  if (_firstFrame) {
    _log.Debug("On first frame. Will not fire Focus event.", "OnApplicationFocus");
    return;
  }
  FocusStateChanged.Invoke(focused);
}

// Unlike pause and focus, quitting is reported even during the first frame.
void TovGmControllerBase::OnApplicationQuit() {
  if (!_isSetUp) return;
  if (_config != nullptr) TovGmConfig::SetLastActiveAt(engine::DateTime::UtcNow());
  ApplicationQuit.Invoke();
}

void TovGmControllerBase::OnQualitySettingsApplied(int qualitySetting) {
  const TovGmLiveTune* liveTune = TovGm::LiveTune();
  if (liveTune == nullptr || !_isSetUp) return;
  // Level 10 gives 18/18, the full size, and level 1 gives 9/18, half of it.
  const float multiplier = static_cast<float>(qualitySetting + 8) / 18.0f;
  _log.Debug("QualitySetting: " + std::to_string(qualitySetting) + "Multiplier: " + FormatGeneral(multiplier),
              "ApplyQualitySettings");
  // Scaled from the initial size, not the current one, so repeated changes do not add up. At level
  // 1 a width of 1080 becomes 540, and 1125 gives 562.5, which rounds to the even 562.
  const int width = static_cast<int>(RoundHalfEven(static_cast<double>(multiplier * static_cast<float>(liveTune->InitialWidth()))));
  const int height =
      static_cast<int>(RoundHalfEven(static_cast<double>(multiplier * static_cast<float>(liveTune->InitialHeight()))));
  engine::Screen::SetResolution(width, height, true);
  _log.Debug("Resolution is set. W: " + std::to_string(width) + ", H: " + std::to_string(height), "ApplyQualitySettings");
  // The comparison is with the initial size, not the previous one: going back to level 10 sets the
  // resolution but raises no event.
  if (width != liveTune->InitialWidth() || height != liveTune->InitialHeight()) {
    _log.Debug("Resolution is changed!", "ApplyQualitySettings");
    ResolutionChanged.Invoke(width, height);
  }
}

// Clears the static flag as well as the instance, since the flag would otherwise outlive the
// component and let the next one's actions run at once.
void TovGmControllerBase::ResetForTesting() {
  _isInitialized = false;
  SetInstance(nullptr);
}

}  // namespace TovanGM
