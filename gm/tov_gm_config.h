#pragma once
// TovGmConfig: the device facts and persisted client values that every tracking request needs.
// Persisted values live in the preference store under keys that start with "gm"; a boolean reads
// true only when its stored integer is exactly 1.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "foundation/tov_log.h"
#include "platform/core/date_time.h"
#include "platform/core/event.h"

namespace TovanGM {

class TovGmConfig : public std::enable_shared_from_this<TovGmConfig> {
 public:
  // Reads the device facts, marks the first run and asks the platform for the advertising id
  // (answered in a later frame). Make it with std::make_shared: the answer finds it through a
  // weak reference, so a config dropped before the answer is simply not updated.
  static std::shared_ptr<TovGmConfig> Create(std::int32_t gameId, std::string secretKey);

  // Raised when the advertising id answer carried a real id.
  static inline engine::Event<> AdvertisingIdReceived;

  [[nodiscard]] std::int32_t GameId() const { return _gameId; }
  // Sent with every request; never written to a log.
  [[nodiscard]] const std::string& SecretKey() const { return _secretKey; }
  [[nodiscard]] const std::string& DeviceId() const { return _deviceId; }
  [[nodiscard]] const std::string& DeviceModel() const { return _deviceModel; }
  [[nodiscard]] const std::string& DeviceOs() const { return _deviceOs; }
  [[nodiscard]] const std::string& Language() const { return _language; }
  [[nodiscard]] bool IsFirstSession() const { return _isFirstSession; }
  [[nodiscard]] bool IsAdvertisingIdReceived() const { return _isAdvertisingIdReceived; }

  std::int32_t AbTestId = 0;
  std::int32_t AbTestGroup = 0;

  // 1 on iOS, 2 on Android, otherwise TovGm::SimulatePlatform.
  [[nodiscard]] int PlatformId() const;
  [[nodiscard]] int Environment() const { return 3; }
  // The application's version as a decimal number ("1.5" gives 1.5). A version with more parts
  // ("0.1.0") reads as its leading decimal (0.1), with a warning.
  [[nodiscard]] float ClientVersion() const;
  // Whole days since the first launch.
  [[nodiscard]] int UserAge() const;

  [[nodiscard]] static std::optional<std::string> AdvertisingId();
  static void SetAdvertisingId(const std::optional<std::string>& value);
  [[nodiscard]] static std::optional<std::string> ConversionData();
  static void SetConversionData(const std::optional<std::string>& value);
  [[nodiscard]] static std::optional<std::string> RefSource();
  static void SetRefSource(const std::optional<std::string>& value);
  [[nodiscard]] static std::optional<std::string> RefCampaign();
  static void SetRefCampaign(const std::optional<std::string>& value);
  [[nodiscard]] static std::optional<std::string> RefAdGroup();
  static void SetRefAdGroup(const std::optional<std::string>& value);
  [[nodiscard]] static std::optional<std::string> RefCreative();
  static void SetRefCreative(const std::optional<std::string>& value);
  [[nodiscard]] static std::optional<std::string> PushToken();
  static void SetPushToken(const std::optional<std::string>& value);
  // Dates keep the day only; a missing or unreadable stored date reads as device UTC now.
  [[nodiscard]] static engine::DateTime InitialLaunchTime();
  static void SetInitialLaunchTime(const engine::DateTime& value);
  [[nodiscard]] static engine::DateTime LastActiveAt();
  static void SetLastActiveAt(const engine::DateTime& value);
  [[nodiscard]] static bool IsAttributionUpdated();
  static void SetIsAttributionUpdated(bool value);
  [[nodiscard]] static bool IsPushTokenSent();
  static void SetIsPushTokenSent(bool value);
  [[nodiscard]] static std::string SavedDeviceId();
  static void SetSavedDeviceId(const std::string& value);
  [[nodiscard]] static bool IsAdvertisingIdUpdated();
  static void SetIsAdvertisingIdUpdated(bool value);

  // The stored RefSource, or "Organic" when there is none.
  [[nodiscard]] static std::string GetNonEmptyRefSource();

  static constexpr const char* kEmptyAdvertisingId = "00000000-0000-0000-0000-000000000000";

 private:
  TovGmConfig(std::int32_t gameId, std::string secretKey);
  void RequestAdvertisingId();
  void OnAdvertisingIdAnswer(const std::string& advertisingId, bool trackingEnabled, const std::string& error);

  std::int32_t _gameId;
  std::string _secretKey;
  std::string _deviceId;
  std::string _deviceModel;
  std::string _deviceOs;
  std::string _language;
  bool _isFirstSession = false;
  bool _isAdvertisingIdReceived = false;
  TovanLog::TovLog _log{"TovGmConfig", TovanLog::DebugLevels::Debug};
  mutable bool _clockSkewLogged = false;  // the warning of a launch time ahead of the clock, once
};

}  // namespace TovanGM
