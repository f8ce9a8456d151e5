/*
 * Turns raw conversion-data text into one result in a single pass: size check, parse, typed reads,
 * key removal, serialization; the first fault fills error and returns early.
 */
#include "attribution/tov_gm_appsflyer_conversion.h"

#include "platform/sdk/appsflyer/appsflyer_json.h"

namespace TovanGMAppsFlyer {

ConversionDataReading ReadConversionData(std::string_view text, const std::vector<std::string>& excluded,
                                         const std::string& appsFlyerId, std::size_t maxBytes) {
  ConversionDataReading reading;
  // Checked before parsing, so oversized text is never parsed; with a limit of 65536, 65536 bytes
  // pass and 65537 are refused.
  if (text.size() > maxBytes) {
    reading.error =
        "is " + std::to_string(text.size()) + " bytes, more than the " + std::to_string(maxBytes) + " it may have";
    return reading;
  }
  appsflyer::DictionaryResult parsed = appsflyer::CallbackStringToDictionary(text);
  if (!parsed.dictionary) {
    reading.error = "is " + parsed.error;
    return reading;
  }
  appsflyer::Dictionary& data = *parsed.dictionary;

  if (const auto it = data.find("is_first_launch"); it != data.end() && !it->is_null()) {
    if (!it->is_boolean()) {
      reading.error = "has an \"is_first_launch\" that is not true or false";
      return reading;
    }
    reading.isFirstLaunch = it->get<bool>();
  }
  if (const auto it = data.find("af_status"); it != data.end() && !it->is_null()) {
    if (!it->is_string()) {
      // isFirstLaunch may already be true here, so callers must test Accepted() before using other
      // fields.
      reading.error = "has an \"af_status\" that is not text";
      return reading;
    }
    reading.afStatus = it->get<std::string>();
  }

  // Must follow the reads above: the controller's list includes "is_first_launch", which would
  // otherwise always read as false.
  for (const std::string& key : excluded) data.erase(key);
  // An id that survives the removal wins over the argument.
  if (!data.contains("appsFlyerId")) data["appsFlyerId"] = appsFlyerId;
  reading.storedJson = appsflyer::DictionaryToJson(data);
  return reading;
}

}  // namespace TovanGMAppsFlyer
