#pragma once
// FacebookSettings: how the stand-in Facebook SDK behaves, read from data/facebook.json.
//
//   {
//     "appIdVariable": "TOVAN_FACEBOOK_APP_ID",
//     "appIdFile": "facebook_app_id",
//     "initializeSeconds": 0.3,
//     "initializeSucceeds": true,
//     "activationNeedsTrackingFlag": false,
//     "eventsFile": "facebook_events.jsonl"
//   }
//
// - appIdVariable, appIdFile: where the installation keeps the app id (an environment variable,
//   else the first line of a file in the data folder). The id itself is never in the repository.
// - initializeSeconds (0.3): real seconds from Init to its completion callback.
// - initializeSucceeds (true): false makes every Init complete without initializing.
// - activationNeedsTrackingFlag (false): true refuses ActivateApp until the advertiser-tracking
//   flag was set, as an SDK on a platform with a tracking prompt does.
// - eventsFile: the JSON Lines file in the data folder that receives every app event; a plain
//   file name.
// Every member is optional; an unknown member or a value of the wrong kind is an error naming it,
// so a typo never turns into a quietly different SDK.

#include <optional>
#include <string>
#include <string_view>

namespace facebook {

struct FacebookSettings {
  std::string appIdVariable = "TOVAN_FACEBOOK_APP_ID";
  std::string appIdFile = "facebook_app_id";
  double initializeSeconds = 0.3;
  bool initializeSucceeds = true;
  bool activationNeedsTrackingFlag = false;
  std::string eventsFile = "facebook_events.jsonl";
};

// The settings, or the fault in one line ("facebook.json: initializeSeconds must be a number
// from 0 to 3600").
struct FacebookSettingsResult {
  std::optional<FacebookSettings> settings;
  std::string error;
};

[[nodiscard]] FacebookSettingsResult ParseFacebookSettings(std::string_view text, std::string_view origin);

}  // namespace facebook
