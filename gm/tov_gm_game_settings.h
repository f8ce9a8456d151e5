#pragma once
// TovGmGameSettings: the game settings the tracking server delivers with the initialize answer
// (as a JSON object inside the "gameSettings" string), merged into the record the boot
// component made from its editor settings.

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace TovanGM {

class TovGmGameSettings {
 public:
  TovGmGameSettings() = default;
  TovGmGameSettings(std::string appStoreId, bool legacyMarketingEnabled, bool subscriptionEnabled,
                    bool persistentProgressEnabled);

  // The record that a JSON object describes: members missing or of another type read as null
  // strings, 0 and false (each wrong type is named in a warning). Nullopt, with an error line,
  // when the text is not a JSON object or nests deeper than engine::kMaxJsonDepth.
  [[nodiscard]] static std::optional<TovGmGameSettings> FromJson(std::string_view text);
  // The JSON object's text, fields in their order; null strings are written as null.
  [[nodiscard]] std::string ToJsonText() const;

  // Merges a server record into this one (see the fields for what is copied when).
  void CopyFrom(const TovGmGameSettings& gameSettings);

  [[nodiscard]] const std::optional<std::string>& AdjustFirstOpenEventToken() const { return adjustFirstOpenEvent; }
  [[nodiscard]] const std::optional<std::string>& AdjustFirstLevelCompletedEvent() const {
    return adjustFirstLevelCompletedEvent;
  }
  [[nodiscard]] const std::optional<std::string>& AdjustInterstitialAttemptEvent() const {
    return adjustInterstitialAttemptEvent;
  }
  [[nodiscard]] const std::optional<std::string>& AdjustInterstitialShowEvent() const {
    return adjustInterstitialShowEvent;
  }
  [[nodiscard]] const std::optional<std::string>& AdjustRewardedShowEvent() const { return adjustRewardedShowEvent; }
  [[nodiscard]] const std::optional<std::string>& AdjustPaymentInitEventToken() const { return adjustPaymentInitEvent; }
  [[nodiscard]] const std::optional<std::string>& AdjustGiftEventToken() const { return adjustGiftEvent; }
  [[nodiscard]] float MinClientVersion() const { return minClientVersion; }
  [[nodiscard]] const std::optional<std::string>& AppStoreId() const { return appStoreId; }
  [[nodiscard]] bool TrackProgress() const { return trackProgress; }
  [[nodiscard]] bool PushEnabled() const { return pushEnabled; }
  [[nodiscard]] bool LiveTuneEnabled() const { return liveTuneEnabled; }
  [[nodiscard]] bool SubscriptionEnabled() const { return subscriptionEnabled; }
  [[nodiscard]] bool LeaderboardEnabled() const { return leaderboardEnabled; }
  [[nodiscard]] bool LegacyMarketingEnabled() const { return legacyMarketingEnabled; }

  // Fields, in the order and under the names of the JSON object. Strings copy only when the
  // incoming one is not null; minClientVersion only when it is not 0; the booleans always;
  // PersistentProgressEnabled never (it keeps the editor's value).
  std::optional<std::string> adjustFirstOpenEvent;
  std::optional<std::string> adjustFirstLevelCompletedEvent;
  std::optional<std::string> adjustInterstitialAttemptEvent;
  std::optional<std::string> adjustInterstitialShowEvent;
  std::optional<std::string> adjustRewardedShowEvent;
  std::optional<std::string> adjustPaymentInitEvent;
  std::optional<std::string> adjustGiftEvent;
  float minClientVersion = 0;
  std::optional<std::string> appStoreId;
  bool trackProgress = false;
  bool pushEnabled = false;
  bool subscriptionEnabled = false;
  bool leaderboardEnabled = false;
  bool liveTuneEnabled = false;
  bool legacyMarketingEnabled = false;
  bool PersistentProgressEnabled = false;
};

}  // namespace TovanGM
