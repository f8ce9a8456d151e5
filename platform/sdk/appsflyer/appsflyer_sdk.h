#pragma once
// AppsFlyerSdk: the stand-in for the closed AppsFlyer SDK. One SDK per process, as a closed SDK
// is: every operation is static. It offers what an attribution bridge needs (debug switch,
// ad-revenue module, initialize with a developer key, app id and conversion-data listener,
// start, the install's AppsFlyer id, in-app events) and keeps every in-app event it is given, in
// order, in memory for tests and as JSON Lines in the data folder, so a person can read what
// would have reached the service.
//
//   appsflyer::AppsFlyerSdk::LoadSettings("data/appsflyer.json");
//   appsflyer::AppsFlyerSdk::InitSdk(devKey, "com.tovan.runner", &listener);
//   appsflyer::AppsFlyerSdk::StartSdk();
//   appsflyer::AppsFlyerSdk::SendEvent("FirstSession", {{"Source", "Organic"}});
//
// How it ticks: every operation makes an AppsFlyerSdkModule in the current world; that module
// runs the listener's callbacks at the input phase of a frame later than the call that caused
// them, once their delay has passed on real time (the world clock's monotonic seconds). Callbacks
// scheduled while no world exists wait for the first operation made while one does.
//
// Rules the stand-in keeps:
// - Settings come from LoadSettings; without them, the first operation that needs them tries
//   "appsflyer.json" in the resources root. Without good settings the SDK reports nothing: no
//   conversion data comes and events are dropped, and it says so once.
// - Without a developer key it still runs and says once that it has none; conversion data comes
//   from the settings and events are recorded here all the same, as not sent.
// - StartSdk answers once per run, after the settings' delay: the active case's conversion data
//   (with "is_first_launch" added unless the case gives it) or its error, then its deep link (the
//   app-open attribution) if it has one. A start before InitSdk starts tracking but nothing is
//   delivered, as there is no listener. A second StartSdk changes nothing.
// - The listener is read when a callback runs: one that was cleared (ClearListener) hears nothing.
// - SendEvent records every event it is given. One sent before the SDK was started, or without a
//   developer key, is recorded as not sent (Sent false), as it would not reach the service.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sdk/appsflyer/appsflyer_dev_key.h"
#include "platform/sdk/appsflyer/appsflyer_event_values.h"
#include "platform/sdk/appsflyer/appsflyer_listener.h"

namespace engine {
class World;
}

namespace appsflyer {

// The mediation a revenue module is started for.
enum class MediationNetwork { MoPub };

[[nodiscard]] std::string_view ToString(MediationNetwork network);

// The service's link-domain suffix, after a link's sub-domain.
inline constexpr std::string_view kLinkDomainSuffix = ".applink.test";

// One in-app event as the SDK received it.
struct InAppEventRecord {
  std::uint64_t sequence = 0;  // from 1, in the order received since the last reset
  std::string eventName;
  EventValues eventValues;
  bool sent = false;                  // started with a developer key: it would have gone to the service
  bool started = false;               // StartSdk had been called
  std::int64_t unixMilliseconds = 0;  // wall clock of the process
};

// The record as one JSON object, as the events file holds it (values keep their order).
[[nodiscard]] std::string ToJsonLine(const InAppEventRecord& record);

class AppsFlyerSdk {
 public:
  // Settings file name in the resources root, read when the app loaded none.
  static constexpr std::string_view kDefaultSettingsFile = "appsflyer.json";

  // --- Settings ---------------------------------------------------------------------------------
  // Replaces the settings. False, with one error line naming the file and the fault, when the
  // file is missing or wrong; then the SDK has none and reports nothing.
  static bool LoadSettings(const std::string& path);
  static bool LoadSettingsText(std::string_view text, std::string_view origin = "appsflyer settings");
  [[nodiscard]] static bool HasSettings();
  // Where the installation keeps the developer key, and the key when there is one (the settings'
  // variable, else their file in the data folder). Without settings: no key.
  [[nodiscard]] static DevKeySetting InstalledDevKey();

  // --- What the app calls -----------------------------------------------------------------------
  static void SetIsDebug(bool isDebug);
  static void StartAdRevenue(const std::vector<MediationNetwork>& networks);
  // The key is kept for this run only and never written anywhere.
  static void InitSdk(const std::string& devKey, const std::string& appId, IAppsFlyerConversionData* listener);
  static void StartSdk();
  // The install's id, made on first use and kept in the data folder.
  [[nodiscard]] static std::string GetAppsFlyerId();
  static void SendEvent(const std::string& eventName, const EventValues& eventValues);
  // The listener goes away: callbacks still to come are not given to it.
  static void ClearListener(const IAppsFlyerConversionData* listener);

  // --- For tests and for a person reading what was sent -----------------------------------------
  [[nodiscard]] static const std::vector<InAppEventRecord>& LoggedEvents();
  // The names of LoggedEvents, in order; SentEventNames only of those that were sent.
  [[nodiscard]] static std::vector<std::string> EventNames();
  [[nodiscard]] static std::vector<std::string> SentEventNames();
  [[nodiscard]] static bool IsDebug();
  [[nodiscard]] static bool IsInitialized();
  [[nodiscard]] static bool IsStarted();
  [[nodiscard]] static bool HasDevKey();
  [[nodiscard]] static const std::string& AppId();
  [[nodiscard]] static const std::vector<MediationNetwork>& AdRevenueNetworks();
  // The case the SDK answers with: the settings', or the one their variable picks; empty
  // without settings.
  [[nodiscard]] static std::string ActiveCase();
  // The JSON Lines file of this run's settings in the data folder; empty without settings.
  [[nodiscard]] static std::string EventsFilePath();
  // Callbacks still to run.
  [[nodiscard]] static std::size_t PendingCallbacks();
  // Back to a process that never used the SDK: no settings, not initialized or started, nothing
  // recorded or pending, every "said once" line unsaid. The files in the data folder stay.
  static void ResetForTesting();

 private:
  friend class AppsFlyerSdkModule;
  static void Tick(engine::World& world);
  static void ForgetWorld(const engine::World& world);
};

}  // namespace appsflyer
