#pragma once
// MediationSettings: how the stand-in SDK behaves, read from data/ads.json (see data/README.md).
// A format's object holds defaults for its networks; each network may override any of them.
// Parsing is strict: an unknown format, field or value type is an error naming where it is, so a
// designer's typo never turns into quietly different ads.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sdk/mediation/mediation_sdk.h"

namespace mediation {

struct NetworkSettings {
  std::string name;
  // What impressions report as the network name; the name unless set (may be set empty).
  std::optional<std::string> reportedName;
  std::string adGroupType = "network";
  double loadDelaySeconds = 1.0;
  double fillRate = 1.0;  // 0..1
  std::vector<std::string> errors{"No ads found"};
  double expirySeconds = 0;  // after the load; 0: never (banners never expire)
  double showSeconds = 5;    // full-screen count-down
  bool grantsReward = true;  // rewarded only
  std::string rewardLabel = "Reward";
  float rewardAmount = 1;
  std::optional<double> skippableAfterSeconds;  // rewarded only; absent: the video can't be skipped
  std::optional<double> revenuePerImpression;   // dollars; absent: impressions carry no revenue
  bool impressionJson = true;                   // false: impressions come without a JSON text
  bool neverAnswersRequests = false;
  bool neverAnswersShows = false;
  int bannerWidth = 320;  // points
  int bannerHeight = 50;

  [[nodiscard]] const std::string& ReportedName() const { return reportedName ? *reportedName : name; }
};

struct FormatSettings {
  std::vector<NetworkSettings> networks;  // the waterfall, in order
  double refreshSeconds = 30;             // banner auto-refresh interval
  double closeWaitSeconds = 3;            // full-screen: how long the close button waits for the player
};

struct AdUnitSettings {
  std::string id;
  std::string name;
  Format format = Format::Banner;
};

struct MediationSettings {
  std::uint32_t seed = 1;
  double initializeSeconds = 0.5;
  bool pausesApp = false;  // full-screen shows also pause the app, not only take its focus
  std::vector<AdUnitSettings> adUnits;
  // By Format; a format the file leaves out has no networks: its requests find no ads.
  FormatSettings formats[3];

  [[nodiscard]] const FormatSettings& For(Format format) const { return formats[static_cast<int>(format)]; }
  [[nodiscard]] const AdUnitSettings* FindAdUnit(std::string_view id) const;
};

// The settings, or the fault in one line ("ads.json: formats.banner.networks[1].fillRate must be
// a number from 0 to 1").
struct MediationSettingsResult {
  std::optional<MediationSettings> settings;
  std::string error;
};

[[nodiscard]] MediationSettingsResult ParseMediationSettings(std::string_view text, std::string_view origin);

// "banner", "interstitial", "rewardedVideo": the format keys of the file.
[[nodiscard]] std::string_view SettingsKey(Format format);

}  // namespace mediation
