/*
 * Keeps one process-wide SDK state behind static functions, records in-app events, and answers a
 * start with conversion data taken from a case in the settings. InitSdk stores the listener and
 * whether there is a key; StartSdk then picks the case and queues its delivery. A world's
 * AppsFlyerSdkModule ticks that queue in the Input phase, and the delivery functions call
 * whichever listener is registered by then. SendEvent writes each record to the events file and to
 * memory, where its "sent" flag tells whether the SDK was initialized, started and given a key.
 */
#include "platform/sdk/appsflyer/appsflyer_sdk.h"

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>
#include <utility>

#include "platform/core/clock.h"
#include "platform/core/date_time.h"
#include "platform/core/log.h"
#include "platform/core/world.h"
#include "platform/device/application.h"
#include "platform/resources/resources.h"
#include "platform/sdk/appsflyer/appsflyer_install.h"
#include "platform/sdk/appsflyer/appsflyer_json.h"
#include "platform/sdk/appsflyer/appsflyer_sdk_module.h"
#include "platform/sdk/appsflyer/appsflyer_settings.h"
#include "platform/sdk/common/recent_records.h"
#include "platform/sdk/common/later_calls.h"

namespace appsflyer {
namespace {

// Lives for the whole process, so it can outlast the worlds whose modules tick it.
struct SdkState {
  std::optional<AppsFlyerSettings> settings;
  bool triedDefaultSettings = false;  // the resources root was read once for want of settings
  bool isDebug = false;
  std::vector<MediationNetwork> adRevenueNetworks;
  bool initialized = false;
  // Only whether the key was empty is remembered; the key itself is not stored.
  bool hasDevKey = false;
  std::string appId;
  // Not owned: it must stay alive until ClearListener removes it or another InitSdk replaces it.
  IAppsFlyerConversionData* listener = nullptr;
  bool started = false;
  std::optional<InstallRecord> install;
  // Set by StartSdk from the install record and cleared once a first launch has been delivered.
  bool firstLaunch = false;  // this run counts as the install's first launch
  std::vector<InAppEventRecord> events;
  // Starts at 1 in each process while the events file is appended to, so the same numbers come
  // back in the lines of later runs.
  std::uint64_t nextSequence = 1;
  sdk::LaterCalls calls;
  // Lines said once per process (until a reset).
  bool saidNoSettings = false;
  bool saidNoDevKey = false;
  bool saidFileError = false;
  bool saidBadCaseVariable = false;
};

SdkState& State() {
  static SdkState state;
  return state;
}

constexpr const char* kPrefix = "AppsFlyerSdk: ";

// Queued calls run only from a world's module, so the entry points that configure, start or send
// call this before anything else.
void EnsureHost() { State().calls.HostCurrentWorld<AppsFlyerSdkModule>(kPrefix); }

double Now() { return State().calls.Now(); }

void Schedule(double delaySeconds, std::function<void()> call) { State().calls.Schedule(delaySeconds, std::move(call)); }

// The settings in force, reading the resources root's file once when the app loaded none.
const AppsFlyerSettings* Settings() {
  SdkState& s = State();
  if (!s.settings && !s.triedDefaultSettings) {
    // Set before the attempt, so a missing or faulty default file is not read again on each call.
    s.triedDefaultSettings = true;
    const std::string path =
        (std::filesystem::path(engine::Resources::Root()) / std::string(AppsFlyerSdk::kDefaultSettingsFile)).string();
    // A missing default file is not reported as a read error; the single "no settings" line below
    // covers it.
    if (std::filesystem::exists(path)) {
      AppsFlyerSdk::LoadSettings(path);
    }
  }
  if (!s.settings && !s.saidNoSettings) {
    s.saidNoSettings = true;
    engine::Log::Error(std::string(kPrefix) + "no settings are loaded; nothing is reported to AppsFlyer in this run");
  }
  // Points into the shared state, so it is good only until the settings are loaded anew or reset.
  return s.settings ? &*s.settings : nullptr;
}

// Reads the record on first use and keeps it for the rest of the run. That first use may also
// create the file, even when it comes from GetAppsFlyerId before the SDK is started.
InstallRecord& Install() {
  SdkState& s = State();
  if (!s.install) {
    InstallLoad load = LoadOrCreateInstall(engine::Application::persistentDataPath());
    if (!load.error.empty()) engine::Log::Error(std::string(kPrefix) + load.error);
    s.install = std::move(load.record);
  }
  return *s.install;
}

void AppendToFile(const InAppEventRecord& record) {
  SdkState& s = State();
  const std::string path = AppsFlyerSdk::EventsFilePath();
  if (path.empty()) return;
  // Opened in append mode for each event, so lines of earlier events and runs stay. After a
  // failure the next event tries again, though the error is logged only once.
  std::ofstream file(path, std::ios::app | std::ios::binary);
  if (file) file << ToJsonLine(record) << '\n';
  file.flush();
  if (!file && !s.saidFileError) {
    s.saidFileError = true;
    engine::Log::Error(std::string(kPrefix) + "can't write the events file '" + path +
                       "'; events are kept in memory only");
  }
}

// The listener of now, or null with a line saying what it misses.
IAppsFlyerConversionData* ListenerFor(const char* callback) {
  IAppsFlyerConversionData* listener = State().listener;
  if (listener == nullptr) engine::Log::Warning(std::string(kPrefix) + callback + " has no listener; dropped");
  return listener;
}

// Takes the first form the case holds: an error, a raw text, then a dictionary. The dictionary is
// read without a test, so a case with neither of the first two must have one.
void DeliverConversionData(const ConversionCase& answer) {
  SdkState& s = State();
  if (answer.conversionError) {
    if (IAppsFlyerConversionData* listener = ListenerFor("onConversionDataFail"))
      listener->onConversionDataFail(*answer.conversionError);
    return;
  }
  // Raw text is passed on exactly as it stands: no is_first_launch is added and the install record
  // is not marked as delivered.
  if (answer.conversionDataText) {
    if (IAppsFlyerConversionData* listener = ListenerFor("onConversionDataSuccess"))
      listener->onConversionDataSuccess(*answer.conversionDataText);
    return;
  }
  Dictionary data = *answer.conversionData;
  // A value in the case wins over the run's own. On a new install, a case without the member
  // delivers true; a case that says false delivers false and leaves the record unmarked, so the
  // next run is a first launch again.
  if (!data.contains("is_first_launch")) data["is_first_launch"] = s.firstLaunch;
  const bool deliversFirstLaunch = data["is_first_launch"].is_boolean() && data["is_first_launch"].get<bool>();
  // Fetched before the record is marked: with no listener the data is dropped and the first launch
  // stays undelivered for the next run.
  IAppsFlyerConversionData* listener = ListenerFor("onConversionDataSuccess");
  if (listener == nullptr) return;
  // Marked before the call: the listener may end the run's use of the SDK (a reset in a test).
  if (deliversFirstLaunch && s.firstLaunch) {
    InstallRecord& install = Install();
    install.firstLaunchDelivered = true;
    if (!SaveInstall(engine::Application::persistentDataPath(), install))
      engine::Log::Error(std::string(kPrefix) +
                         "can't write the install record; the next run counts as a first launch");
    s.firstLaunch = false;
  }
  listener->onConversionDataSuccess(DictionaryToJson(data));
}

// An error takes precedence over a link; a case with neither calls nothing.
void DeliverDeepLink(const ConversionCase& answer) {
  if (answer.deepLinkError) {
    if (IAppsFlyerConversionData* listener = ListenerFor("onAppOpenAttributionFailure"))
      listener->onAppOpenAttributionFailure(*answer.deepLinkError);
  } else if (answer.deepLink) {
    if (IAppsFlyerConversionData* listener = ListenerFor("onAppOpenAttribution"))
      listener->onAppOpenAttribution(DictionaryToJson(*answer.deepLink));
  }
}

}  // namespace

std::string_view ToString(MediationNetwork network) {
  switch (network) {
    case MediationNetwork::MoPub: return "MoPub";
  }
  return "Unknown";
}

std::string ToJsonLine(const InAppEventRecord& record) {
  // Begun as an object so that an event without values is written as {} and not as null.
  nlohmann::ordered_json values = nlohmann::ordered_json::object();
  // A key given twice keeps its first place and its last value: a=1, b=2, a=3 is written as a=3,
  // b=2, while the record in memory still holds all three pairs.
  for (const auto& [key, value] : record.eventValues) values[key] = value;
  nlohmann::ordered_json line = {
      {"sequence", record.sequence}, {"unixMilliseconds", record.unixMilliseconds},
      {"event", record.eventName},   {"values", std::move(values)},
      {"sent", record.sent},         {"started", record.started},
  };
  // Replaced, not thrown: an event name from the game is never a reason to lose the line.
  return line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// A failed load also drops the settings that were in force. Settings() may then still fall back on
// the default file, if that has not been tried yet.
bool AppsFlyerSdk::LoadSettings(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  if (file) text << file.rdbuf();
  // An empty file is not a read error here; its empty text goes on to the parser, which decides.
  if (!file || file.bad()) {
    State().settings.reset();
    engine::Log::Error(std::string(kPrefix) + "the settings file '" + path + "' can't be read");
    return false;
  }
  return LoadSettingsText(text.str(), path);
}

bool AppsFlyerSdk::LoadSettingsText(std::string_view text, std::string_view origin) {
  SdkState& s = State();
  AppsFlyerSettingsResult result = ParseAppsFlyerSettings(text, origin);
  // Text that can't be parsed leaves no settings at all rather than the previous ones.
  if (!result.settings) {
    s.settings.reset();
    engine::Log::Error(std::string(kPrefix) + result.error);
    return false;
  }
  s.settings = std::move(result.settings);
  engine::Log::Info(std::string(kPrefix) + "settings from " + std::string(origin));
  return true;
}

bool AppsFlyerSdk::HasSettings() { return State().settings.has_value(); }

DevKeySetting AppsFlyerSdk::InstalledDevKey() {
  const AppsFlyerSettings* settings = Settings();
  if (settings == nullptr) return DevKeySetting{std::nullopt, "no AppsFlyer settings"};
  return ReadDevKeySetting(*settings, engine::Application::persistentDataPath());
}

void AppsFlyerSdk::SetIsDebug(bool isDebug) {
  EnsureHost();
  State().isDebug = isDebug;
}

void AppsFlyerSdk::StartAdRevenue(const std::vector<MediationNetwork>& networks) {
  EnsureHost();
  SdkState& s = State();
  // Networks add up over several calls, and each is listed once, in the order first given.
  for (const MediationNetwork network : networks)
    if (std::find(s.adRevenueNetworks.begin(), s.adRevenueNetworks.end(), network) == s.adRevenueNetworks.end())
      s.adRevenueNetworks.push_back(network);
}

// Can be called again: the latest key state, app id and listener replace the earlier ones. It
// counts as initialized even without a key or settings, and a missing key is logged once.
void AppsFlyerSdk::InitSdk(const std::string& devKey, const std::string& appId, IAppsFlyerConversionData* listener) {
  EnsureHost();
  SdkState& s = State();
  const AppsFlyerSettings* settings = Settings();
  s.initialized = true;
  s.hasDevKey = !devKey.empty();
  s.appId = appId;
  s.listener = listener;
  if (!s.hasDevKey && !s.saidNoDevKey) {
    s.saidNoDevKey = true;
    const std::string where = settings != nullptr
                                  ? ReadDevKeySetting(*settings, engine::Application::persistentDataPath()).source
                                  : std::string("the AppsFlyer settings");
    engine::Log::Warning(std::string(kPrefix) + "no developer key (set " + where +
                         "); events are recorded on this device only");
  }
}

void AppsFlyerSdk::StartSdk() {
  EnsureHost();
  SdkState& s = State();
  if (s.started) {
    engine::Log::Warning(std::string(kPrefix) + "started again; the SDK runs once per launch");
    return;
  }
  const AppsFlyerSettings* settings = Settings();
  // Returns before the start is marked, so a later call can still succeed once settings are
  // loaded.
  if (settings == nullptr) return;  // said once by Settings()
  // Marked before the test for initialization, so a start that comes too early uses up the run's
  // one start, and a later InitSdk brings no conversion data.
  s.started = true;
  InstallRecord& install = Install();
  s.firstLaunch = !install.firstLaunchDelivered;
  if (!s.initialized) {
    engine::Log::Warning(std::string(kPrefix) + "started before it was initialized; no conversion data will come");
    return;
  }
  const std::string caseName = ActiveCase();
  engine::Log::Info(std::string(kPrefix) + "started; conversion data of case '" + caseName + "' follows");
  // Copied, because the settings may be replaced before the delivery is due. The lookup is not
  // tested: ActiveCase returns a name it has just found or the settings' conversionCase, which
  // must therefore name an existing case.
  const ConversionCase answer = settings->cases.find(caseName)->second;
  // The listener is not captured but looked up at delivery, so one cleared in the meantime is not
  // called.
  Schedule(settings->conversionSeconds, [answer] { DeliverConversionData(answer); });
  if (answer.deepLink || answer.deepLinkError)
    Schedule(settings->conversionSeconds, [answer] { DeliverDeepLink(answer); });
}

std::string AppsFlyerSdk::GetAppsFlyerId() { return Install().appsFlyerId; }

void AppsFlyerSdk::SendEvent(const std::string& eventName, const EventValues& eventValues) {
  EnsureHost();
  if (Settings() == nullptr) return;  // said once by Settings()
  SdkState& s = State();
  InAppEventRecord record;
  // Taken after the settings test, so an event dropped for want of settings uses no number.
  record.sequence = s.nextSequence++;
  record.eventName = eventName;
  record.eventValues = eventValues;
  record.started = s.started;
  // All three are needed: after a normal start with an empty key, an event has started true and
  // sent false. Unsent events are still recorded.
  record.sent = s.started && s.initialized && s.hasDevKey;
  record.unixMilliseconds = engine::DateTime::UtcNow().ToUnixMilliseconds();
  if (!s.started)
    engine::Log::Warning(std::string(kPrefix) + "'" + eventName + "' sent before the SDK was started; not sent");
  if (s.isDebug) engine::Log::Info(std::string(kPrefix) + "event " + ToJsonLine(record));
  // Must come before the record is moved into the list of events below.
  AppendToFile(record);
  sdk::KeepRecent(s.events, std::move(record));
}

void AppsFlyerSdk::ClearListener(const IAppsFlyerConversionData* listener) {
  SdkState& s = State();
  // Only the registered listener can clear itself: if B has replaced A, a late call for A leaves B
  // in place.
  if (s.listener == listener) s.listener = nullptr;
}

// Refers to the live list, which the next SendEvent changes; copy it to keep a snapshot.
const std::vector<InAppEventRecord>& AppsFlyerSdk::LoggedEvents() { return State().events; }

std::vector<std::string> AppsFlyerSdk::EventNames() {
  std::vector<std::string> names;
  for (const InAppEventRecord& record : State().events) names.push_back(record.eventName);
  return names;
}

std::vector<std::string> AppsFlyerSdk::SentEventNames() {
  std::vector<std::string> names;
  for (const InAppEventRecord& record : State().events)
    if (record.sent) names.push_back(record.eventName);
  return names;
}

bool AppsFlyerSdk::IsDebug() { return State().isDebug; }
bool AppsFlyerSdk::IsInitialized() { return State().initialized; }
bool AppsFlyerSdk::IsStarted() { return State().started; }
bool AppsFlyerSdk::HasDevKey() { return State().hasDevKey; }
const std::string& AppsFlyerSdk::AppId() { return State().appId; }
const std::vector<MediationNetwork>& AppsFlyerSdk::AdRevenueNetworks() { return State().adRevenueNetworks; }

// Looks at the loaded settings only and does not trigger reading the default file. The environment
// variable is read at each call, and an empty one counts as unset.
std::string AppsFlyerSdk::ActiveCase() {
  SdkState& s = State();
  if (!s.settings) return {};
  const AppsFlyerSettings& settings = *s.settings;
  const char* chosen = std::getenv(settings.conversionCaseVariable.c_str());
  if (chosen == nullptr || *chosen == '\0') return settings.conversionCase;
  if (settings.cases.find(std::string_view(chosen)) != settings.cases.end()) return chosen;
  if (!s.saidBadCaseVariable) {
    s.saidBadCaseVariable = true;
    engine::Log::Error(std::string(kPrefix) + settings.conversionCaseVariable + " names no case of the settings ('" +
                       chosen + "'); the case '" + settings.conversionCase + "' stands");
  }
  return settings.conversionCase;
}

std::string AppsFlyerSdk::EventsFilePath() {
  const SdkState& s = State();
  // Without settings the path is empty, which AppendToFile takes as nothing to write.
  if (!s.settings) return {};
  return (std::filesystem::path(engine::Application::persistentDataPath()) / s.settings->eventsFile).string();
}

std::size_t AppsFlyerSdk::PendingCallbacks() { return State().calls.size(); }

// Drops the queued deliveries, listener and cached install record along with the rest. Files stay,
// so the next use of the install reads its record from disk again.
void AppsFlyerSdk::ResetForTesting() { State() = SdkState{}; }

void AppsFlyerSdk::Tick(engine::World& world) {
  // A world whose claim is refused runs nothing in its tick.
  if (State().calls.Claim(world)) sdk::LaterCalls::RunDue(world, [] () -> sdk::LaterCalls& { return State().calls; });
}

void AppsFlyerSdk::ForgetWorld(const engine::World& world) {
  State().calls.Forget(world);
}

// The queue can outlive this world, so it is told to let go of it here.
AppsFlyerSdkModule::~AppsFlyerSdkModule() { AppsFlyerSdk::ForgetWorld(world_); }

void AppsFlyerSdkModule::OnPhase(engine::Phase phase) {
  if (phase == engine::Phase::Input) AppsFlyerSdk::Tick(world_);
}

}  // namespace appsflyer
