/*
 * Keeps one process-wide SdkState and turns each logged app event into a record held in memory and
 * appended to a file. Init, ActivateApp, SetAdvertiserTrackingEnabled, LogAppEvent and CoverGame
 * call EnsureHost first and then work on State(). Callbacks never run inside the call that causes
 * them: they are queued in State().calls, and the module's OnPhase runs the due ones through Tick.
 * Events need settings to be recorded at all, and ActivateApp needs an Init that has completed
 * with success.
 */
#include "platform/sdk/facebook/facebook_sdk.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <utility>

#include "platform/core/clock.h"
#include "platform/core/date_time.h"
#include "platform/core/log.h"
#include "platform/core/world.h"
#include "platform/device/application.h"
#include "platform/resources/resources.h"
#include "platform/sdk/common/recent_records.h"
#include "platform/sdk/common/later_calls.h"
#include "platform/sdk/facebook/facebook_app_id.h"
#include "platform/sdk/facebook/facebook_sdk_module.h"
#include "platform/sdk/facebook/facebook_settings.h"

namespace facebook {
namespace {

// Initialized is left only by ResetForTesting, while Failed lets a later Init start over.
enum class InitState { None, Initializing, Initialized, Failed };

// Everything the SDK remembers. ResetForTesting replaces it whole, so a field added here returns
// to its default without further code.
struct SdkState {
  std::optional<FacebookSettings> settings;
  bool triedDefaultSettings = false;  // the resources root was read once for want of settings
  AppIdSetting appId;
  // Cleared by every settings load, good or bad, so that the next Init that starts afresh looks
  // the id up again.
  bool appIdRead = false;
  InitState init = InitState::None;
  // From the latest Init, even one that came when the SDK was already initialized.
  HideUnityDelegate onHideUnity;
  bool covered = false;
  bool activated = false;
  int activateCount = 0;
  // Absent, false and true are three cases: ActivateApp only asks whether a value was set, so
  // false satisfies it too.
  std::optional<bool> advertiserTracking;
  std::vector<AppEventRecord> events;
  std::uint64_t nextSequence = 1;
  sdk::LaterCalls calls;
  // Lines said once per process (until a reset).
  bool saidNoSettings = false;
  bool saidFileError = false;
};

// Built on first use, so it is ready even for a call made while other static objects are being
// constructed.
SdkState& State() {
  static SdkState state;
  return state;
}

constexpr const char* kPrefix = "FacebookSdk: ";

void EnsureHost() { State().calls.HostCurrentWorld<FacebookSdkModule>(kPrefix); }

double Now() { return State().calls.Now(); }

void Schedule(double delaySeconds, std::function<void()> call) { State().calls.Schedule(delaySeconds, std::move(call)); }

// The settings in force, reading the resources root's file once when the app loaded none.
const FacebookSettings* Settings() {
  SdkState& s = State();
  // The flag is set before the load, so a missing or faulty default file is read once and not
  // again at each event. A failed load by the app also leaves no settings, and the default file
  // then gets its one try.
  if (!s.settings && !s.triedDefaultSettings) {
    s.triedDefaultSettings = true;
    const std::string path = (std::filesystem::path(engine::Resources::Root()) /
                              std::string(FacebookSdk::kDefaultSettingsFile)).string();
    FacebookSdk::LoadSettings(path);
  }
  if (!s.settings && !s.saidNoSettings) {
    s.saidNoSettings = true;
    engine::Log::Error(std::string(kPrefix) + "no settings are loaded; nothing is reported to Facebook in this run");
  }
  // Points into the state, so it must not be kept across a settings load or a reset.
  return s.settings ? &*s.settings : nullptr;
}

void ReadAppIdOnce(const FacebookSettings& settings) {
  SdkState& s = State();
  if (s.appIdRead) return;
  s.appIdRead = true;
  s.appId = ReadAppIdSetting(settings, engine::Application::persistentDataPath());
  if (s.appId.appId) {
    engine::Log::Info(std::string(kPrefix) + "app id from " + s.appId.source);
  } else {
    // A missing id fails nothing: Init goes on, and here source names the place where an id can be
    // set.
    engine::Log::Warning(std::string(kPrefix) + "no app id (set " + s.appId.source +
                         "); events are recorded on this device only");
  }
}

// Converts whichever type the value holds. An EnumValue is written as its name; the others use the
// library's own conversion, so a type added to ParameterValue must be one nlohmann::json accepts.
nlohmann::json ToJson(const ParameterValue& value) {
  return std::visit(
      [](const auto& v) -> nlohmann::json {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, EnumValue>) {
          return v.name;
        } else {
          return v;
        }
      },
      value.value());
}

void AppendToFile(const AppEventRecord& record) {
  SdkState& s = State();
  const std::string path = FacebookSdk::EventsFilePath();
  if (path.empty()) return;
  // Opened for appending and closed again at each event, so lines of earlier runs stay. Binary
  // mode keeps the line end a single byte on Windows too.
  std::ofstream file(path, std::ios::app | std::ios::binary);
  if (file) file << ToJsonLine(record) << '\n';
  // Flushed before the check, because a write error may show only when the buffer is written out.
  // A failed open ends in the same branch; later events still try the file, but the error is
  // logged once.
  file.flush();
  if (!file && !s.saidFileError) {
    s.saidFileError = true;
    engine::Log::Error(std::string(kPrefix) + "can't write the events file '" + path +
                       "'; events are kept in memory only");
  }
}

}  // namespace

std::string ToJsonLine(const AppEventRecord& record) {
  nlohmann::json parameters = nlohmann::json::object();
  for (const auto& [key, value] : record.parameters) parameters[key] = ToJson(value);
  // The library's default object sorts its keys, so the members come out alphabetically and not in
  // this order. An absent optional is written as null, which keeps every member present in each
  // line.
  nlohmann::json line = {
      {"sequence", record.sequence},
      {"unixMilliseconds", record.unixMilliseconds},
      {"event", record.eventName},
      {"valueToSum", record.valueToSum ? nlohmann::json(*record.valueToSum) : nlohmann::json(nullptr)},
      {"parameters", std::move(parameters)},
      {"sent", record.sent},
      {"activated", record.activated},
      {"advertiserTrackingEnabled",
       record.advertiserTrackingEnabled ? nlohmann::json(*record.advertiserTrackingEnabled) : nlohmann::json(nullptr)},
  };
  // Replaced, not thrown: an event name from the game is never a reason to lose the line.
  return line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

bool FacebookSdk::LoadSettings(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  if (file) text << file.rdbuf();
  // A file that opens but is empty passes this check and is refused by the parser as not being
  // JSON.
  if (!file || file.bad()) {
    State().settings.reset();
    State().appIdRead = false;
    engine::Log::Error(std::string(kPrefix) + "the settings file '" + path + "' can't be read");
    return false;
  }
  return LoadSettingsText(text.str(), path);
}

// Replaces the settings as a whole or leaves none: a faulty text also discards the good settings
// that were in force. The initialization state is untouched.
bool FacebookSdk::LoadSettingsText(std::string_view text, std::string_view origin) {
  SdkState& s = State();
  FacebookSettingsResult result = ParseFacebookSettings(text, origin);
  s.appIdRead = false;  // the settings may name another place for it
  if (!result.settings) {
    s.settings.reset();
    engine::Log::Error(std::string(kPrefix) + result.error);
    return false;
  }
  s.settings = std::move(result.settings);
  engine::Log::Info(std::string(kPrefix) + "settings from " + std::string(origin));
  return true;
}

bool FacebookSdk::HasSettings() { return State().settings.has_value(); }

bool FacebookSdk::IsInitialized() { return State().init == InitState::Initialized; }

void FacebookSdk::Init(InitDelegate onInitComplete, HideUnityDelegate onHideUnity) {
  EnsureHost();
  SdkState& s = State();
  s.onHideUnity = std::move(onHideUnity);
  const FacebookSettings* settings = Settings();
  if (s.init == InitState::Initializing || s.init == InitState::Initialized) {
    // The first Init's completion stands; this caller hears of it too.
    const double wait = s.init == InitState::Initializing && settings ? settings->initializeSeconds : 0;
    // The wait is counted from this call, not from the first Init. With 0.3 seconds, an Init at 0
    // falls due at 0.3 and a second one at 0.1 falls due at 0.4, after the first has completed.
    Schedule(wait, [callback = std::move(onInitComplete)] {
      if (callback) callback();
    });
    return;
  }
  if (settings != nullptr) ReadAppIdOnce(*settings);
  // Fixed now and captured below, so settings loaded during the delay don't change how this Init
  // ends.
  const bool succeeds = settings != nullptr && settings->initializeSucceeds;
  s.init = InitState::Initializing;
  Schedule(settings ? settings->initializeSeconds : 0, [succeeds, callback = std::move(onInitComplete)] {
    SdkState& st = State();
    // Set before the callback runs, so the callback already sees IsInitialized and can call
    // ActivateApp at once.
    st.init = succeeds ? InitState::Initialized : InitState::Failed;
    engine::Log::Info(std::string(kPrefix) + (succeeds ? "initialized" : "initialization failed"));
    if (callback) callback();
  });
}

void FacebookSdk::ActivateApp() {
  EnsureHost();
  SdkState& s = State();
  if (s.init != InitState::Initialized) {
    engine::Log::Error(std::string(kPrefix) + "ActivateApp before the SDK is initialized; ignored");
    return;
  }
  if (s.settings && s.settings->activationNeedsTrackingFlag && !s.advertiserTracking) {
    engine::Log::Error(std::string(kPrefix) +
                       "ActivateApp before the advertiser tracking flag was set; ignored on this platform");
    return;
  }
  s.activated = true;
  // Counts repeats as well: two accepted calls give 2, while activated simply stays true.
  ++s.activateCount;
  engine::Log::Info(std::string(kPrefix) + "app activated");
}

void FacebookSdk::SetAdvertiserTrackingEnabled(bool enabled) {
  EnsureHost();
  State().advertiserTracking = enabled;
}

void FacebookSdk::LogAppEvent(const std::string& logEvent, std::optional<float> valueToSum,
                              const Parameters& parameters) {
  EnsureHost();
  if (Settings() == nullptr) return;  // said once by Settings()
  SdkState& s = State();
  AppEventRecord record;
  // Taken only after the settings check, so a dropped event uses up no number and the recorded
  // sequence has no gaps.
  record.sequence = s.nextSequence++;
  record.eventName = logEvent;
  record.valueToSum = valueToSum;
  record.parameters = parameters;
  // Copies of the state at this moment; a later Init or ActivateApp doesn't change records already
  // made.
  record.sent = s.init == InitState::Initialized;
  record.activated = s.activated;
  record.advertiserTrackingEnabled = s.advertiserTracking;
  record.unixMilliseconds = engine::DateTime::UtcNow().ToUnixMilliseconds();
  if (!record.sent)
    engine::Log::Warning(std::string(kPrefix) + "'" + logEvent + "' logged before the SDK is initialized; not sent");
  AppendToFile(record);
  // Comes after the file is written, because the record is moved from here.
  sdk::KeepRecent(s.events, std::move(record));
}

void FacebookSdk::CoverGame(bool covered) {
  EnsureHost();
  SdkState& s = State();
  if (s.covered == covered) return;
  s.covered = covered;
  // Each change queues its own call with its own value, so covering and uncovering within one
  // frame still reports false and then true.
  Schedule(0, [covered] {
    // The delegate of the Init in force when the screen changes, not of the one when it was asked.
    HideUnityDelegate callback = State().onHideUnity;
    // Called through a local copy, so a delegate that calls Init, and so replaces onHideUnity,
    // doesn't destroy the function that is running.
    if (callback) callback(!covered);
  });
}

const std::vector<AppEventRecord>& FacebookSdk::LoggedEvents() { return State().events; }

std::vector<std::string> FacebookSdk::SentEventNames() {
  std::vector<std::string> names;
  for (const AppEventRecord& record : State().events)
    if (record.sent) names.push_back(record.eventName);
  return names;
}

bool FacebookSdk::IsActivated() { return State().activated; }
int FacebookSdk::ActivateCount() { return State().activateCount; }
std::optional<bool> FacebookSdk::AdvertiserTrackingEnabled() { return State().advertiserTracking; }
bool FacebookSdk::HasAppId() { return State().appId.appId.has_value(); }

std::string FacebookSdk::EventsFilePath() {
  const SdkState& s = State();
  if (!s.settings) return {};
  return (std::filesystem::path(engine::Application::persistentDataPath()) / s.settings->eventsFile).string();
}

std::size_t FacebookSdk::PendingCallbacks() { return State().calls.size(); }

// Assigns into the same static object, so references from State() stay valid; queued callbacks go
// with the old state and don't run.
void FacebookSdk::ResetForTesting() { State() = SdkState{}; }

void FacebookSdk::Tick(engine::World& world) {
  if (State().calls.Claim(world)) sdk::LaterCalls::RunDue(world, [] () -> sdk::LaterCalls& { return State().calls; });
}

void FacebookSdk::ForgetWorld(const engine::World& world) {
  State().calls.Forget(world);
}

FacebookSdkModule::~FacebookSdkModule() { FacebookSdk::ForgetWorld(world_); }

void FacebookSdkModule::OnPhase(engine::Phase phase) {
  // The other phases are ignored, so due callbacks run at one fixed point of the frame.
  if (phase == engine::Phase::Input) FacebookSdk::Tick(world_);
}

}  // namespace facebook
