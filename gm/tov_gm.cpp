/*
 * Performs the handshake with the tracking server and keeps the result in one process-wide state
 * that the static accessors read. Initialize stores the config and waits for a connection,
 * InitializeRoutine posts the device details, and ApplyAnswer takes over a good answer and
 * announces it. A failed attempt schedules Initialize again with the same config. The constructor
 * has to run first for the reporting, live tune and progress objects to exist; their accessors
 * return null until then.
 */
#include "gm/tov_gm.h"

#include <utility>

#include "foundation/coroutine_controller.h"
#include "foundation/date_time_extensions.h"
#include "foundation/internet_connection_controller.h"
#include "gm/tov_gm_live_tune.h"
#include "gm/tov_gm_player_progress.h"
#include "gm/tov_gm_remote_settings.h"
#include "gm/tov_gm_reporting.h"
#include "gm/value_text.h"
#include "gm/wait_until_with_timeout.h"
#include "platform/device/url_opener.h"
#include "platform/net/http.h"

namespace TovanGM {
namespace {

struct State {
  bool constructed = false;
  std::shared_ptr<TovGmConfig> config;
  TovGmGameSettings gameSettings;
  std::int64_t playerId = 0;
  InitializationStatus status = InitializationStatus::NotStarted;
  // Set by a failed attempt and kept after a later success; it selects the longer request timeout.
  bool failedOnce = false;
  GmDictionary parameters;  // null until a handshake succeeds
  engine::DateTime serverTime;
  // Device clock minus server clock, so it is positive when the device runs ahead.
  engine::TimeSpan serverClientTimeDiff{};
  std::unique_ptr<TovGmReporting> reporting;
  std::unique_ptr<TovGmLiveTune> liveTune;
  std::unique_ptr<TovGmPlayerProgress> playerProgress;
  // Made on first request, unlike the three objects above, which the constructor makes.
  std::shared_ptr<TovRemoteSettingsProvider> remoteSettings;
};

// Lives for the whole process and is never torn down at exit: objects in it hold subscriptions
// to other static events, whose destruction order is not ours to pick.
State& S() {
  static State* state = new State;
  return *state;
}

std::string Text(std::int64_t value) { return std::to_string(value); }

}  // namespace

TovanLog::TovLog& TovGm::Log() {
  static TovanLog::TovLog log("TovGm", TovanLog::DebugLevels::Debug);
  return log;
}

// The object itself serves only to fill the shared state, and only the first construction does so.
// The settings are stored before the parts are created, so a part that reads GameSettings() while
// being built sees the real ones.
TovGm::TovGm(const TovGmGameSettings& gameSettings) {
  State& s = S();
  if (s.constructed) {
    Log().Error("TovGm is already set up; the new game settings are ignored", "TovGm");
    return;
  }
  s.constructed = true;
  s.gameSettings = gameSettings;
  s.reporting = std::make_unique<TovGmReporting>();
  s.liveTune = std::make_unique<TovGmLiveTune>();
  s.playerProgress = std::make_unique<TovGmPlayerProgress>(gameSettings.PersistentProgressEnabled);
}

TovGmConfig* TovGm::Config() { return S().config.get(); }
TovGmGameSettings& TovGm::GameSettings() { return S().gameSettings; }
std::int64_t TovGm::PlayerId() { return S().playerId; }
InitializationStatus TovGm::Status() { return S().status; }
const GmDictionary& TovGm::Parameters() { return S().parameters; }
bool TovGm::FailedOnce() { return S().failedOnce; }
TovGmReporting* TovGm::Reporting() { return S().reporting.get(); }
TovGmLiveTune* TovGm::LiveTune() { return S().liveTune.get(); }
TovGmPlayerProgress* TovGm::PlayerProgress() { return S().playerProgress.get(); }

// Raises the event only on a change. The new value is stored first, so a listener that reads
// Status() sees the same value it was given.
void TovGm::SetStatus(InitializationStatus status) {
  State& s = S();
  if (s.status == status) return;
  s.status = status;
  StatusChanged.Invoke(status);
}

// Handing out shared ownership lets a caller keep the provider alive after ResetForTesting has
// dropped the reference held here.
std::shared_ptr<TovRemoteSettingsProvider> TovGm::RemoteSettingsShared() {
  State& s = S();
  if (s.remoteSettings == nullptr) s.remoteSettings = std::make_shared<TovGmRemoteSettings>();
  return s.remoteSettings;
}

TovRemoteSettingsProvider& TovGm::RemoteSettings() { return *RemoteSettingsShared(); }

engine::DateTime TovGm::ServerTime() { return S().serverTime; }

void TovGm::SetServerTime(const engine::DateTime& serverTime) {
  State& s = S();
  s.serverTime = serverTime;
  // With the device at 12:00:05 and the server at 12:00:00 the difference is +5 seconds, which
  // ServerTimeNow later takes off the device clock.
  s.serverClientTimeDiff = engine::DateTime::UtcNow() - serverTime;
  Log().Info("Server Time is set to " + ServerTimeNow().ToString() + " Time Difference is " +
             FormatGeneral(s.serverClientTimeDiff.TotalSeconds()));
}

// Runs on the device clock, corrected by the stored difference. Without a usable server time that
// difference keeps its default of zero, and the device time comes back as it is.
engine::DateTime TovGm::ServerTimeNow() {
  const engine::DateTime now = engine::DateTime::UtcNow();
  return IsInitialized() ? now.AddTicks(-S().serverClientTimeDiff.ticks) : now;
}

// Runs the action at once when the handshake is done, else a single time from the Initialized
// event.
void TovGm::DoAfterInitialized(std::function<void(const GmDictionary&, TovGmGameSettings&)> action) {
  if (!action) return;
  if (IsInitialized()) {
    action(S().parameters, S().gameSettings);
    return;
  }
  Initialized.SubscribeOnce(std::move(action));
}

void TovGm::DoAfterInitialized(std::function<void()> action) {
  // The check is needed here as well: the lambda below is never empty, so an empty action inside
  // it would pass the other overload's check and throw when called.
  if (!action) return;
  DoAfterInitialized([action = std::move(action)](const GmDictionary&, TovGmGameSettings&) { action(); });
}

// Without a config the form still gets all three fields, with an empty key and game id 0.
engine::Form TovGm::CreateRequest() {
  const TovGmConfig* config = Config();
  engine::Form form;
  form.Add("clientApiVersion", _clientApiVersion);
  form.Add("secretKey", config != nullptr ? config->SecretKey() : std::string());
  form.Add("gameId", Text(config != nullptr ? config->GameId() : 0));
  return form;
}

std::string TovGm::EndpointUrl(std::string_view endpoint) { return TovGmTrackerUrl + "/" + std::string(endpoint); }

// Platforms other than Android get the App Store address. An empty id gives an empty address,
// which OpenStorePage takes as nothing to open. The id is encoded so that a character such as &
// cannot split the query.
std::string TovGm::StorePageUrl(engine::RuntimePlatform platform, const std::string& appStoreId) {
  if (appStoreId.empty()) return {};
  if (platform == engine::RuntimePlatform::Android)
    return "https://play.google.com/store/apps/details?id=" + engine::FormEncode(appStoreId);
  return "https://apps.apple.com/app/id" + engine::FormEncode(appStoreId);
}

void TovGm::OpenStorePage() {
  const std::string appStoreId = GameSettings().AppStoreId().value_or("");
  const std::string url = StorePageUrl(engine::Application::platform(), appStoreId);
  if (url.empty()) {
    Log().Error("AppStoreId is EMPTY! The store page can NOT be opened", "OpenStorePage");
    return;
  }
  engine::UrlOpener::Open(url);
}

void TovGm::Initialize(std::shared_ptr<TovGmConfig> config) {
  if (IsInitialized()) {
    Log().Error("Already initialized!", "Initialize");
    return;
  }
  S().config = std::move(config);
  if (S().config == nullptr || S().config->GameId() == 0) {
    Log().Error("Please change default gameId to a valid value!", "Initialize");
    return;
  }
  // Set before the callback is registered, so the waiting status cannot overwrite the Initializing
  // status that the callback sets.
  if (!TovanUtils::InternetConnectionController::HasConnection())
    SetStatus(InitializationStatus::WaitingToConnectInternet);
  TovanUtils::InternetConnectionController::DoAfterConnectionAvailable([] {
    Log().Debug("Initialization is started", "Initialize");
    SetStatus(InitializationStatus::Initializing);
    TovanCoroutine::CoroutineController::StartCoroutine(InitializeRoutine());
  });
}

engine::Routine TovGm::InitializeRoutine() {
  // Asked again because several Initialize calls can be waiting for the connection at once, and
  // another one's routine may have succeeded by now.
  if (IsInitialized()) {
    Log().Error("Already initialized!", "InitializeRoutine");
    co_return;
  }
  // A reference of its own: another Initialize may replace the shared config while this routine is
  // suspended, and one attempt has to use the same config throughout.
  const std::shared_ptr<TovGmConfig> config = S().config;
  // How the wait ended is not looked at. If there is still no advertising id, the request simply
  // goes out without one.
  if (engine::Application::platform() == engine::RuntimePlatform::IOS)
    co_yield WaitUntilWithTimeout([config] { return config->IsAdvertisingIdReceived(); }, 5.0f);

  const std::optional<std::string> advertisingId = TovGmConfig::AdvertisingId();
  const int userAge = config->UserAge();
  Log().Debug("Initialize: \nGameId: " + Text(config->GameId()) + "\nPlatform: " + Text(config->PlatformId()) +
                  "\nDeviceId: " + config->DeviceId() + "\nAdvertisingId: " + advertisingId.value_or("") +
                  "\nUserAge: " + Text(userAge) + "\nLang: " + config->Language() +
                  "\nDeviceModel: " + config->DeviceModel() + "\nDeviceOs: " + config->DeviceOs(),
              "InitializeRoutine");

  engine::Form form = CreateRequest();
  form.Add("platform", Text(config->PlatformId()));
  form.Add("environment", Text(config->Environment()));
  form.Add("deviceId", config->DeviceId());
  form.Add("userAge", Text(userAge));
  form.Add("lang", config->Language());
  form.Add("deviceModel", config->DeviceModel());
  form.Add("deviceOs", config->DeviceOs());
  form.Add("clientVersion", FormatGeneral(config->ClientVersion()));
  // Passed on to ApplyAnswer, so the id is marked as updated only if this request carried it and
  // its answer was accepted.
  const bool advertiserIdSent = advertisingId.has_value() && !advertisingId->empty();
  if (advertiserIdSent) form.Add("advertiserId", *advertisingId);

  Log().Debug("Sending INITIALIZATION request", "InitializeRoutine");
  double timeoutSeconds = 5;
  // The timeout is 5 seconds until an attempt has failed and 10 seconds for the attempts after
  // that.
  if (S().failedOnce) {
    SetStatus(InitializationStatus::RetryingToSolveConnectionProblems);
    timeoutSeconds = 10;
  }
  const engine::HttpCallPtr call =
      engine::Http::Post(EndpointUrl("initialize"), form, {.timeoutSeconds = timeoutSeconds, .chunked = false, .expect100 = false});
  co_yield engine::WaitForHttp(call);

  Log().Debug("Received initialization response.", "InitializeRoutine");
  const engine::HttpResult& result = call->result();
  GmDictionary answer;
  // The order matters: the body is read only for status 200, and the answer is applied only if it
  // could be read. A false from any of the three leads to the same failure path and a retry.
  if (result.status == 200 && TovGmHelper::GetServerResult(result.body, answer) && ApplyAnswer(answer, advertiserIdSent))
    co_return;
  OnAttemptFailed(result.status, result.error, result.body);
}

// Returns true once the client is initialized. The player id is checked before anything is
// written, so a refused answer leaves the state as it was. Past that point, a damaged optional
// part is logged and skipped without failing the attempt.
bool TovGm::ApplyAnswer(const GmDictionary& answer, bool advertiserIdSent) {
  State& s = S();
  // An answer without a player id would leave the client uninitialized for good: it counts as a
  // failed attempt and is tried again.
  const auto playerIt = answer.find("playerId");
  const std::optional<std::int64_t> playerId =
      playerIt != answer.end() ? TryParseInt64(ValueText(*playerIt)) : std::nullopt;
  if (!playerId || *playerId == 0) {
    Log().Error("Initialization answer has no valid playerId", "InitializeRoutine");
    return false;
  }
  s.parameters = answer;
  s.playerId = *playerId;

  if (const auto it = answer.find("abTestId"); it != answer.end()) {
    const auto groupIt = answer.find("abTestGroup");
    const std::optional<std::int32_t> abTestId = TryParseInt32(ValueText(*it));
    const std::optional<std::int32_t> abTestGroup =
        groupIt != answer.end() ? TryParseInt32(ValueText(*groupIt)) : std::nullopt;
    // The two values are taken together or not at all: an abTestId of 7 without a readable group
    // leaves both old values in place.
    if (abTestId && abTestGroup) {
      s.config->AbTestId = *abTestId;
      s.config->AbTestGroup = *abTestGroup;
    } else {
      Log().Error("Initialization answer has an abTestId without a valid abTestGroup; the A/B test assignment is unchanged",
                  "InitializeRoutine");
    }
  }
  if (advertiserIdSent) TovGmConfig::SetIsAdvertisingIdUpdated(true);

  const auto settingsIt = answer.find(GameSettingsKey);
  std::optional<TovGmGameSettings> serverSettings;
  // The settings arrive as JSON text inside a string and are parsed separately from the answer.
  // Any other kind of value is treated like a missing one, and the current settings stay.
  if (settingsIt != answer.end() && settingsIt->is_string())
    serverSettings = TovGmGameSettings::FromJson(settingsIt->get<std::string>());
  if (serverSettings) {
    s.gameSettings.CopyFrom(*serverSettings);
  } else {
    Log().Error("Initialization answer has no gameSettings object; the game settings are unchanged",
                "InitializeRoutine");
  }

  // A missing time is passed over silently and an unreadable one is logged; either way the earlier
  // difference stays.
  if (const auto it = answer.find(ServerTimeKey); it != answer.end()) {
    if (const std::optional<std::int64_t> milliseconds = TryParseInt64(ValueText(*it))) {
      SetServerTime(TovanUtils::DateTimeExtensions::FromUnixTimestamp(*milliseconds));
    } else {
      Log().Error("Initialization answer has a serverTime that is no whole number: " +
                      TovGmHelper::LoggedAnswer(ValueText(*it)),
                  "InitializeRoutine");
    }
  }

  // Comes after all the assignments above, so handlers find the parameters, settings and server
  // time in place. The status changes only after this event.
  Initialized.Invoke(s.parameters, s.gameSettings);
  SetStatus(InitializationStatus::Initialized);
  Log().Debug("Initialization to GM server completed! PlayerId: " + Text(s.playerId), "InitializeRoutine");
  return true;
}

void TovGm::OnAttemptFailed(long status, const std::string& error, const std::string& text) {
  Log().Error("Initialization FAILED!\nresponseCode: " + std::to_string(status) + "\nerror: " + error +
                  "\ntext: " + TovGmHelper::LoggedAnswer(text),
              "InitializeRoutine");
  State& s = S();
  s.failedOnce = true;
  const std::shared_ptr<TovGmConfig> config = s.config;
  // The lambda keeps the config alive until the retry. Should another attempt succeed in the
  // meantime, Initialize stops at its first check and sends nothing.
  TovanCoroutine::CoroutineController::DoAfterGivenTime(RetryIntervalInSeconds, [config] { Initialize(config); });
  // Set last, so the retry is already scheduled when listeners hear of the failure.
  SetStatus(InitializationStatus::Failed);
}

// The parts are destroyed one by one, in reverse order of their construction, while the state
// still exists for their destructors to read. The final assignment then puts every remaining field
// back to its default, including `constructed`, so TovGm can be set up anew.
void TovGm::ResetForTesting() {
  State& s = S();
  s.playerProgress.reset();
  s.liveTune.reset();
  s.reporting.reset();
  TovGmReporting::ResetForTesting();
  s.remoteSettings.reset();
  s = State{};
}

}  // namespace TovanGM
