#pragma once
// TovGm: the static facade of the back-end client. It holds the process-wide client state
// (configuration, player id, A/B test assignment, game settings, server time), runs the
// initialization handshake with the tracking server (retrying every 10 seconds of real time until
// it succeeds, waiting for a connection first) and hands out the reporting objects.
//
// Constructing a TovGm with the game settings sets the state up; the boot component does that
// once. Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "foundation/tov_log.h"
#include "gm/initialization_status.h"
#include "gm/tov_gm_config.h"
#include "gm/tov_gm_game_settings.h"
#include "gm/tov_gm_helper.h"
#include "platform/core/date_time.h"
#include "platform/core/event.h"
#include "platform/device/application.h"
#include "platform/net/form.h"
#include "platform/routine/routine.h"

namespace TovanGM {

class TovGmPlayerProgress;
class TovGmLiveTune;
class TovGmReporting;
class TovRemoteSettingsProvider;

class TovGm {
 public:
  explicit TovGm(const TovGmGameSettings& gameSettings);

  // Raised once, when the handshake succeeds: the answer and the merged game settings.
  static inline engine::Event<const GmDictionary&, TovGmGameSettings&> Initialized;
  static inline engine::Event<InitializationStatus> StatusChanged;

  // Settings. The tracker's base URL ends in "/tracker"; endpoints follow it after a "/".
  static inline std::string TovGmTrackerUrl;
  // The platform id reported on platforms other than iOS and Android.
  static inline int SimulatePlatform = 0;

  static constexpr const char* _clientApiVersion = "1.2";
  static constexpr float RetryIntervalInSeconds = 10;
  static constexpr const char* GameSettingsKey = "gameSettings";
  static constexpr const char* ServerTimeKey = "serverTime";

  // Null until Initialize.
  [[nodiscard]] static TovGmConfig* Config();
  [[nodiscard]] static TovGmGameSettings& GameSettings();
  [[nodiscard]] static std::int64_t PlayerId();
  [[nodiscard]] static bool IsInitialized() { return PlayerId() != 0; }
  [[nodiscard]] static InitializationStatus Status();
  // A different value raises StatusChanged; the same value does nothing.
  static void SetStatus(InitializationStatus status);
  // The last successful answer (an object), null before.
  [[nodiscard]] static const GmDictionary& Parameters();

  [[nodiscard]] static engine::DateTime ServerTime();
  static void SetServerTime(const engine::DateTime& serverTime);
  // Device UTC now corrected by the server's clock once initialized.
  [[nodiscard]] static engine::DateTime ServerTimeNow();

  static void Initialize(std::shared_ptr<TovGmConfig> config);
  static void DoAfterInitialized(std::function<void(const GmDictionary&, TovGmGameSettings&)> action);
  static void DoAfterInitialized(std::function<void()> action);

  // The three fields every request begins with: "clientApiVersion", "secretKey", "gameId".
  [[nodiscard]] static engine::Form CreateRequest();
  // An endpoint's address: the tracker URL, "/" and the name.
  [[nodiscard]] static std::string EndpointUrl(std::string_view endpoint);
  // Opens this game's store page with the desktop's opener.
  static void OpenStorePage();
  // The store page address for the platform and store id; empty without an id.
  [[nodiscard]] static std::string StorePageUrl(engine::RuntimePlatform platform, const std::string& appStoreId);

  // Made by the constructor; null before.
  [[nodiscard]] static TovGmReporting* Reporting();
  [[nodiscard]] static TovGmLiveTune* LiveTune();
  [[nodiscard]] static TovGmPlayerProgress* PlayerProgress();
  // Made on first use.
  [[nodiscard]] static TovRemoteSettingsProvider& RemoteSettings();
  [[nodiscard]] static std::shared_ptr<TovRemoteSettingsProvider> RemoteSettingsShared();

  [[nodiscard]] static bool FailedOnce();
  [[nodiscard]] static TovanLog::TovLog& Log();

  // Drops every piece of client state, as at process start (tests).
  static void ResetForTesting();

 private:
  static engine::Routine InitializeRoutine();
  static bool ApplyAnswer(const GmDictionary& answer, bool advertiserIdSent);
  static void OnAttemptFailed(long status, const std::string& error, const std::string& text);
};

}  // namespace TovanGM
