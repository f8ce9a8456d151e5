/*
 * Gathers what the tracker must know about this device and player, and keeps the part that must
 * outlive a run in the preference store. Create builds the object, whose constructor reuses or
 * makes the device id and detects the first run, and then asks the platform for the advertising
 * id. That answer comes back later through OnAdvertisingIdAnswer, which stores the id and may
 * raise an event. The static getters and setters go straight to the store without a cache, so
 * every config object shares the same persisted values.
 */
#include "gm/tov_gm_config.h"

#include <utility>

#include "foundation/device_utility.h"
#include "gm/date_text.h"
#include "gm/tov_gm.h"
#include "gm/value_text.h"
#include "platform/device/advertising_id.h"
#include "platform/device/application.h"
#include "platform/prefs/player_prefs.h"

namespace TovanGM {
namespace {

using engine::PlayerPrefs;

// The presence of the key decides, not its content: a stored empty text comes back as an empty
// string, and only an absent key gives nullopt.
std::optional<std::string> GetOptionalString(const char* key) {
  if (!PlayerPrefs::HasKey(key)) return std::nullopt;
  return PlayerPrefs::GetString(key);
}

// A null value removes the key, so it reads as null again.
void SetOptionalString(const char* key, const std::optional<std::string>& value) {
  if (value) {
    PlayerPrefs::SetString(key, *value);
  } else {
    PlayerPrefs::DeleteKey(key);
  }
}

// A key that was never written falls back to 0 and so reads as false.
bool GetFlag(const char* key) { return PlayerPrefs::GetInt(key, 0) == 1; }
void SetFlag(const char* key, bool value) { PlayerPrefs::SetInt(key, value ? 1 : 0); }

// The fallback is taken afresh on each call and is not stored. With no launch date stored, UserAge
// therefore works out as 0.
engine::DateTime GetDate(const char* key) {
  if (!PlayerPrefs::HasKey(key)) return engine::DateTime::UtcNow();
  return ParseDateText(PlayerPrefs::GetString(key)).value_or(engine::DateTime::UtcNow());
}

// The leading "digits[.digits]" of a text such as "0.1.0".
std::optional<float> LeadingDecimal(std::string_view text) {
  // For "0.1.0", end stops at 1, on the dot; the fraction scan then runs from 2 to 3, and the text
  // parsed is "0.1". The second dot and what follows are ignored.
  std::size_t end = 0;
  while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
  // A text that does not start with a digit, such as "v1.2", has no leading decimal.
  if (end == 0) return std::nullopt;
  if (end < text.size() && text[end] == '.') {
    std::size_t fraction = end + 1;
    while (fraction < text.size() && text[fraction] >= '0' && text[fraction] <= '9') ++fraction;
    // The dot is taken only when a digit follows it, so "2.x" is parsed as "2" rather than "2.".
    if (fraction > end + 1) end = fraction;
  }
  return TryParseFloat(text.substr(0, end));
}

}  // namespace

// The request cannot move into the constructor: weak_from_this yields an empty pointer until a
// shared_ptr owns the object, and the answer would then find no config. The constructor is
// private, hence the plain new here.
std::shared_ptr<TovGmConfig> TovGmConfig::Create(std::int32_t gameId, std::string secretKey) {
  std::shared_ptr<TovGmConfig> config(new TovGmConfig(gameId, std::move(secretKey)));
  config->RequestAdvertisingId();
  return config;
}

TovGmConfig::TovGmConfig(std::int32_t gameId, std::string secretKey)
    : _gameId(gameId), _secretKey(std::move(secretKey)) {
  // The device id is fetched from the device only when none is saved. Later runs reuse the stored
  // one, so the id stays the same even if the device were to report another.
  _deviceId = SavedDeviceId();
  if (_deviceId.empty()) {
    _deviceId = TovanUtils::DeviceUtility::GetDeviceUniqueId();
    SetSavedDeviceId(_deviceId);
  }
  _language = std::string(engine::ToString(engine::Application::systemLanguage()));
  _deviceModel = TovanUtils::DeviceUtility::GetDeviceModel();
  _deviceOs = TovanUtils::DeviceUtility::GetDeviceOs();
  // Only the existence of this key matters; the 0 stored under it is not read here. The launch
  // time is stamped in the same branch, so later runs leave the start of UserAge untouched.
  if (PlayerPrefs::HasKey("gmIsFirstTime")) {
    _isFirstSession = false;
  } else {
    _isFirstSession = true;
    PlayerPrefs::SetInt("gmIsFirstTime", 0);
    SetInitialLaunchTime(engine::DateTime::UtcNow());
  }
}

void TovGmConfig::RequestAdvertisingId() {
  std::weak_ptr<TovGmConfig> self = weak_from_this();
  engine::AdvertisingId::RequestAdvertisingIdentifierAsync(
      [self](const std::string& advertisingId, bool trackingEnabled, const std::string& error) {
        if (auto config = self.lock()) config->OnAdvertisingIdAnswer(advertisingId, trackingEnabled, error);
      });
}

void TovGmConfig::OnAdvertisingIdAnswer(const std::string& advertisingId, bool trackingEnabled,
                                        const std::string& /*error*/) {
  _log.Debug("Advertising Id Received. Id: " + advertisingId + ", TrackingEnabled: " + (trackingEnabled ? "True" : "False"));
  // Set for whatever answer arrives, before the id is looked at: it tells that the platform has
  // replied, not that an id is available.
  _isAdvertisingIdReceived = true;
  // The all-zero id is replaced by an empty text, and the early return keeps AdvertisingIdReceived
  // from being raised for it.
  if (advertisingId == kEmptyAdvertisingId) {
    SetAdvertisingId(std::string());
    return;
  }
  // Stored before the event is raised, so a listener that calls AdvertisingId() already reads the
  // new value.
  SetAdvertisingId(advertisingId);
  AdvertisingIdReceived.Invoke();
}

int TovGmConfig::PlatformId() const {
  switch (engine::Application::platform()) {
    case engine::RuntimePlatform::IOS: return 1;
    case engine::RuntimePlatform::Android: return 2;
    default: return TovGm::SimulatePlatform;
  }
}

float TovGmConfig::ClientVersion() const {
  const std::string& version = engine::Application::version();
  if (const auto exact = TryParseFloat(version)) return *exact;
  // Without even a leading number the version counts as 0, which is below any positive minimum
  // version. The warning is repeated on each call that gets here.
  const std::optional<float> leading = LeadingDecimal(version);
  _log.Warning("Application version '" + version + "' is not a decimal number; ClientVersion reads as " +
                   FormatGeneral(leading.value_or(0.0f)),
               "ClientVersion");
  return leading.value_or(0.0f);
}

int TovGmConfig::UserAge() const {
  // The cast drops the fraction, so a launch date less than a day ahead still gives 0 without a
  // warning. The stored date has no time of day: a first launch at 23:00 UTC counts as one day old
  // at 00:30 UTC, since 24.5 hours have passed since that date's midnight.
  const int days = static_cast<int>((engine::DateTime::UtcNow() - InitialLaunchTime()).TotalDays());
  if (days >= 0) return days;
  // The first launch was stamped by a clock that ran ahead (or the clock was put back since): a
  // negative age is refused by the tracker, and the client would never initialize.
  if (!_clockSkewLogged) {
    // The flag is mutable because this method is const; it limits the warning to one per config
    // object, however often the age is asked for.
    _clockSkewLogged = true;
    _log.Warning("The initial launch time lies " + std::to_string(-days) +
                     " day(s) ahead of the device's clock; UserAge reads as 0",
                 "UserAge");
  }
  return 0;
}

std::optional<std::string> TovGmConfig::AdvertisingId() { return GetOptionalString("gmAdvertisingId"); }
void TovGmConfig::SetAdvertisingId(const std::optional<std::string>& v) { SetOptionalString("gmAdvertisingId", v); }
std::optional<std::string> TovGmConfig::ConversionData() { return GetOptionalString("gmConversionData"); }
void TovGmConfig::SetConversionData(const std::optional<std::string>& v) { SetOptionalString("gmConversionData", v); }
std::optional<std::string> TovGmConfig::RefSource() { return GetOptionalString("gmRefSource"); }
void TovGmConfig::SetRefSource(const std::optional<std::string>& v) { SetOptionalString("gmRefSource", v); }
std::optional<std::string> TovGmConfig::RefCampaign() { return GetOptionalString("gmRefCampaign"); }
void TovGmConfig::SetRefCampaign(const std::optional<std::string>& v) { SetOptionalString("gmRefCampaign", v); }
std::optional<std::string> TovGmConfig::RefAdGroup() { return GetOptionalString("gmRefAdGroup"); }
void TovGmConfig::SetRefAdGroup(const std::optional<std::string>& v) { SetOptionalString("gmRefAdGroup", v); }
std::optional<std::string> TovGmConfig::RefCreative() { return GetOptionalString("gmRefCreative"); }
void TovGmConfig::SetRefCreative(const std::optional<std::string>& v) { SetOptionalString("gmRefCreative", v); }
std::optional<std::string> TovGmConfig::PushToken() { return GetOptionalString("gmPushToken"); }
void TovGmConfig::SetPushToken(const std::optional<std::string>& v) { SetOptionalString("gmPushToken", v); }

// The platform's dates carry no time zone; the client passes UTC throughout.
engine::DateTime TovGmConfig::InitialLaunchTime() { return GetDate("gmInitialLaunchTime"); }
// The time of day is lost in the stored text, so reading the value back does not return the exact
// moment passed in.
void TovGmConfig::SetInitialLaunchTime(const engine::DateTime& v) {
  PlayerPrefs::SetString("gmInitialLaunchTime", FormatLongDate(v));
}
engine::DateTime TovGmConfig::LastActiveAt() { return GetDate("gmLastActiveAt"); }
void TovGmConfig::SetLastActiveAt(const engine::DateTime& v) { PlayerPrefs::SetString("gmLastActiveAt", FormatLongDate(v)); }

bool TovGmConfig::IsAttributionUpdated() { return GetFlag("gmIsAttributionUpdated"); }
void TovGmConfig::SetIsAttributionUpdated(bool v) { SetFlag("gmIsAttributionUpdated", v); }
bool TovGmConfig::IsPushTokenSent() { return GetFlag("gmIsPushTokenSent"); }
void TovGmConfig::SetIsPushTokenSent(bool v) { SetFlag("gmIsPushTokenSent", v); }
// The constructor relies on the empty default to recognize a device without a saved id.
std::string TovGmConfig::SavedDeviceId() { return PlayerPrefs::GetString("gmDeviceId", ""); }
void TovGmConfig::SetSavedDeviceId(const std::string& v) { PlayerPrefs::SetString("gmDeviceId", v); }
bool TovGmConfig::IsAdvertisingIdUpdated() { return GetFlag("gmAdvertisingIdUpdated"); }
void TovGmConfig::SetIsAdvertisingIdUpdated(bool v) { SetFlag("gmAdvertisingIdUpdated", v); }

// An empty stored source counts as none here, whereas RefSource() hands it back as an empty
// string.
std::string TovGmConfig::GetNonEmptyRefSource() {
  const std::optional<std::string> source = RefSource();
  return source && !source->empty() ? *source : "Organic";
}

}  // namespace TovanGM
