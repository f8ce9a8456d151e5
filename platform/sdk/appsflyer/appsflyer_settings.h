#pragma once
// AppsFlyerSettings: how the stand-in AppsFlyer SDK behaves, read from data/appsflyer.json.
//
//   {
//     "devKeyVariable": "TOVAN_APPSFLYER_DEV_KEY",
//     "devKeyFile": "appsflyer_dev_key",
//     "conversionCase": "organic",
//     "conversionCaseVariable": "TOVAN_APPSFLYER_CASE",
//     "conversionSeconds": 0.5,
//     "eventsFile": "appsflyer_events.jsonl",
//     "cases": {
//       "organic": {"conversionData": {"af_status": "Organic"}},
//       "nonOrganic": {"conversionData": {"af_status": "Non-organic", "campaign": "summer"},
//                      "deepLink": {"deep_link_value": "level_5"}},
//       "error": {"conversionError": "network timeout"}
//     }
//   }
//
// - devKeyVariable, devKeyFile: where the installation keeps the developer key (an environment
//   variable, else the first line of a file in the data folder). The key is never in the repository.
// - conversionCase ("organic"): the case the SDK answers with, one of cases;
//   conversionCaseVariable names an environment variable that, when set, picks another case for
//   one run (a name that is no case is refused with an error line; the file's case stands).
// - conversionSeconds (0.5): real seconds from start to the conversion data.
// - eventsFile: the JSON Lines file in the data folder that receives every in-app event.
// - cases: each gives exactly one of conversionData (an object: the conversion data),
//   conversionDataText (text delivered as it is, to play a broken answer) or conversionError
//   (the failure callback's message), and at most one of deepLink (an object: the attribution of
//   an app opened through a link) or deepLinkError.
// Every member but cases is optional; an unknown member or a value of the wrong kind is an error
// naming it, so a typo never turns into a quietly different SDK.

#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace appsflyer {

struct ConversionCase {
  std::optional<nlohmann::ordered_json> conversionData;  // an object
  std::optional<std::string> conversionDataText;
  std::optional<std::string> conversionError;
  std::optional<nlohmann::ordered_json> deepLink;  // an object
  std::optional<std::string> deepLinkError;
};

struct AppsFlyerSettings {
  std::string devKeyVariable = "TOVAN_APPSFLYER_DEV_KEY";
  std::string devKeyFile = "appsflyer_dev_key";
  std::string conversionCase = "organic";
  std::string conversionCaseVariable = "TOVAN_APPSFLYER_CASE";
  double conversionSeconds = 0.5;
  std::string eventsFile = "appsflyer_events.jsonl";
  std::map<std::string, ConversionCase, std::less<>> cases;
};

// The settings, or the fault in one line ("appsflyer.json: cases.organic.conversionData must be
// an object").
struct AppsFlyerSettingsResult {
  std::optional<AppsFlyerSettings> settings;
  std::string error;
};

[[nodiscard]] AppsFlyerSettingsResult ParseAppsFlyerSettings(std::string_view text, std::string_view origin);

}  // namespace appsflyer
