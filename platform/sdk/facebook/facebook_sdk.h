#pragma once
// FacebookSdk: the stand-in for the closed Facebook SDK. One SDK per process, as a closed SDK is:
// every operation is static. It offers what an app event reporter needs (initialize, activate,
// the advertiser-tracking flag, log app event) and keeps every app event it is given, in order,
// in memory for tests and as JSON Lines in the data folder, so a person can read what would have
// reached the service.
//
//   facebook::FacebookSdk::LoadSettings("data/facebook.json");
//   facebook::FacebookSdk::Init([] { ... }, [](bool isGameShown) { ... });
//   facebook::FacebookSdk::ActivateApp();
//   facebook::FacebookSdk::LogAppEvent("FB_FirstOpen", std::nullopt, {});
//
// How it ticks: every operation makes a FacebookSdkModule in the current world; that module runs
// the callbacks at the input phase of a frame later than the call that caused them, once their
// delay has passed on real time (the world clock's monotonic seconds), so a paused game still
// initializes. Callbacks scheduled while no world exists wait for the first operation made while
// one does.
//
// Rules the stand-in keeps:
// - Settings come from LoadSettings; without them, Init (and every later call that needs them)
//   first tries "facebook.json" in the resources root. Without good settings the SDK reports
//   nothing: Init completes uninitialized, events are dropped, and it says so once.
// - Without an app id (see facebook_app_id.h) it still runs and says once that it has none; the
//   events are recorded here all the same.
// - Init completes after the settings' delay by calling its init-complete callback once; a second
//   Init while one is under way or done only calls its own callback, in a later frame.
// - ActivateApp before the SDK is initialized is refused with an error line. With the settings'
//   activationNeedsTrackingFlag it is refused too until SetAdvertiserTrackingEnabled was called.
// - LogAppEvent records every event it is given. One logged before initialization is recorded
//   as not sent (Sent false), as the real SDK would drop it.
// - CoverGame is the SDK's own screen over the game (a login or share dialog): the hide-game
//   callback hears of it, and of its end, in a later frame.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sdk/facebook/facebook_parameters.h"

namespace engine {
class World;
}

namespace facebook {

using InitDelegate = std::function<void()>;
using HideUnityDelegate = std::function<void(bool isGameShown)>;

// One app event as the SDK received it.
struct AppEventRecord {
  std::uint64_t sequence = 0;  // from 1, in the order received since the last reset
  std::string eventName;
  std::optional<float> valueToSum;
  Parameters parameters;
  bool sent = false;       // the SDK was initialized: it would have gone to the service
  bool activated = false;  // ActivateApp had been accepted
  std::optional<bool> advertiserTrackingEnabled;  // the flag at the time; absent before it was set
  std::int64_t unixMilliseconds = 0;               // wall clock of the process
};

// The record as one JSON object, as the events file holds it.
[[nodiscard]] std::string ToJsonLine(const AppEventRecord& record);

class FacebookSdk {
 public:
  // Settings file name in the resources root, read when the app loaded none.
  static constexpr std::string_view kDefaultSettingsFile = "facebook.json";

  // --- Settings ---------------------------------------------------------------------------------
  // Replaces the settings. False, with one error line naming the file and the fault, when the
  // file is missing or wrong; then the SDK has none and reports nothing.
  static bool LoadSettings(const std::string& path);
  static bool LoadSettingsText(std::string_view text, std::string_view origin = "facebook settings");
  [[nodiscard]] static bool HasSettings();

  // --- What the app calls -----------------------------------------------------------------------
  [[nodiscard]] static bool IsInitialized();
  static void Init(InitDelegate onInitComplete, HideUnityDelegate onHideUnity);
  static void ActivateApp();
  static void SetAdvertiserTrackingEnabled(bool enabled);
  static void LogAppEvent(const std::string& logEvent, std::optional<float> valueToSum = std::nullopt,
                          const Parameters& parameters = {});

  // --- The SDK's own screen ---------------------------------------------------------------------
  // Puts a dialog over the game (true) or takes it away (false); the hide-game callback of the
  // last Init hears isGameShown = !covered in a later frame. No change, no callback.
  static void CoverGame(bool covered);

  // --- For tests and for a person reading what was sent -----------------------------------------
  [[nodiscard]] static const std::vector<AppEventRecord>& LoggedEvents();
  // The names of LoggedEvents that were sent, in order.
  [[nodiscard]] static std::vector<std::string> SentEventNames();
  [[nodiscard]] static bool IsActivated();
  [[nodiscard]] static int ActivateCount();  // accepted ActivateApp calls
  [[nodiscard]] static std::optional<bool> AdvertiserTrackingEnabled();
  [[nodiscard]] static bool HasAppId();
  // The JSON Lines file of this run's settings in the data folder; empty without settings.
  [[nodiscard]] static std::string EventsFilePath();
  // Callbacks still to run.
  [[nodiscard]] static std::size_t PendingCallbacks();
  // Back to a process that never used the SDK: no settings, not initialized, nothing recorded or
  // pending, every "said once" line unsaid. The events file is left as it is.
  static void ResetForTesting();

 private:
  friend class FacebookSdkModule;
  static void Tick(engine::World& world);
  static void ForgetWorld(const engine::World& world);
};

}  // namespace facebook
