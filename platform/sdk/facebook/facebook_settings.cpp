/*
 * Turns the settings text into a FacebookSettings, starting from the defaults and overwriting the
 * members the text names. The first fault ends the parse with one line that starts with the
 * origin, and no settings are returned then, not even the members already read.
 */
#include "platform/sdk/facebook/facebook_settings.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "platform/core/json_depth.h"
#include "platform/sdk/common/installation_setting.h"

namespace facebook {
namespace {

using nlohmann::json;

}  // namespace

FacebookSettingsResult ParseFacebookSettings(std::string_view text, std::string_view origin) {
  FacebookSettingsResult result;
  const std::string where(origin);
  const auto fail = [&](const std::string& message) {
    result.error = where + ": " + message;
    return result;
  };
  json root;
  if (!engine::JsonDepthWithin(text)) return fail("nested deeper than the settings can be");
  try {
    root = json::parse(text);
  } catch (const json::exception& e) {
    return fail(std::string("not JSON (") + e.what() + ")");
  }
  // An empty object passes and gives the defaults.
  if (!root.is_object()) return fail("must be a JSON object");

  FacebookSettings s;
  // Keys are visited in alphabetical order, so with faults in both eventsFile and appIdFile the
  // error names appIdFile.
  for (const auto& [key, value] : root.items()) {
    if (key == "appIdVariable") {
      if (!value.is_string() || !sdk::IsVariableName(value.get<std::string>()))
        return fail("appIdVariable must be an environment variable's name");
      s.appIdVariable = value.get<std::string>();
    } else if (key == "appIdFile") {
      if (!value.is_string() || !sdk::IsPlainFileName(value.get<std::string>()))
        return fail("appIdFile must be a plain file name");
      s.appIdFile = value.get<std::string>();
    } else if (key == "initializeSeconds") {
      // The kind is tested first because get<double>() on a string would throw, and this loop is
      // outside the try block. Both ends are allowed: 0 and 3600 pass, 3600.5 doesn't.
      if (!value.is_number() || !std::isfinite(value.get<double>()) || value.get<double>() < 0 ||
          value.get<double>() > 3600)
        return fail("initializeSeconds must be a number from 0 to 3600");
      s.initializeSeconds = value.get<double>();
    } else if (key == "initializeSucceeds") {
      if (!value.is_boolean()) return fail("initializeSucceeds must be true or false");
      s.initializeSucceeds = value.get<bool>();
    } else if (key == "activationNeedsTrackingFlag") {
      if (!value.is_boolean()) return fail("activationNeedsTrackingFlag must be true or false");
      s.activationNeedsTrackingFlag = value.get<bool>();
    } else if (key == "eventsFile") {
      if (!value.is_string() || !sdk::IsPlainFileName(value.get<std::string>()))
        return fail("eventsFile must be a plain file name");
      s.eventsFile = value.get<std::string>();
    } else {
      return fail("unknown member '" + key + "'");
    }
  }
  // The only place where settings are filled in, so a result holds either settings or an error.
  result.settings = std::move(s);
  return result;
}

}  // namespace facebook
