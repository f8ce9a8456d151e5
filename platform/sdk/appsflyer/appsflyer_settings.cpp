/*
 * Turns settings text into an AppsFlyerSettings or a single fault line that starts with the text's
 * origin. Parsing stops at the first fault, and a member left out keeps the default its struct
 * gives it. Each entry under cases goes through ReadCase, whose fault is passed on. Rules that
 * span several members are tested only once all of them have been read.
 */
#include "platform/sdk/appsflyer/appsflyer_settings.h"

#include <cmath>

#include "platform/core/json_depth.h"
#include "platform/sdk/common/installation_setting.h"

namespace appsflyer {
namespace {

using nlohmann::ordered_json;

// The case's fault, or empty.
std::string ReadCase(const std::string& name, const ordered_json& value, ConversionCase& out) {
  const std::string at = "cases." + name;
  if (!value.is_object()) return at + " must be an object";
  // On a fault, out may already hold some members; the caller returns at once and drops it.
  for (const auto& [key, member] : value.items()) {
    if (key == "conversionData") {
      if (!member.is_object()) return at + ".conversionData must be an object";
      out.conversionData = member;
    } else if (key == "conversionDataText") {
      if (!member.is_string()) return at + ".conversionDataText must be text";
      out.conversionDataText = member.get<std::string>();
    } else if (key == "conversionError") {
      if (!member.is_string()) return at + ".conversionError must be text";
      out.conversionError = member.get<std::string>();
    } else if (key == "deepLink") {
      if (!member.is_object()) return at + ".deepLink must be an object";
      out.deepLink = member;
    } else if (key == "deepLinkError") {
      if (!member.is_string()) return at + ".deepLinkError must be text";
      out.deepLinkError = member.get<std::string>();
    } else {
      return at + ": unknown member '" + key + "'";
    }
  }
  // Presence counts, not content, so an empty conversionDataText is still an answer. A case with
  // only a deepLink counts 0 and one with both conversionData and conversionError counts 2; both
  // are refused.
  const int answers = int(out.conversionData.has_value()) + int(out.conversionDataText.has_value()) +
                      int(out.conversionError.has_value());
  if (answers != 1) return at + " must give exactly one of conversionData, conversionDataText and conversionError";
  if (out.deepLink && out.deepLinkError) return at + " can't give both deepLink and deepLinkError";
  return {};
}

}  // namespace

AppsFlyerSettingsResult ParseAppsFlyerSettings(std::string_view text, std::string_view origin) {
  AppsFlyerSettingsResult result;
  const std::string where(origin);
  // Returns a copy of result with only error filled in: settings is assigned after the last check,
  // so a failed parse never hands out half-read settings.
  const auto fail = [&](const std::string& message) {
    result.error = where + ": " + message;
    return result;
  };
  // Runs on the raw text, so that too deep a nesting is refused before the parser builds a tree
  // from it.
  if (!engine::JsonDepthWithin(text)) return fail("nested deeper than the settings can be");
  ordered_json root;
  try {
    root = ordered_json::parse(text);
  } catch (const ordered_json::exception& e) {
    return fail(std::string("not JSON (") + e.what() + ")");
  }
  if (!root.is_object()) return fail("must be a JSON object");

  AppsFlyerSettings s;
  bool hasCases = false;
  for (const auto& [key, value] : root.items()) {
    // The kind is tested before get, here and below: get throws on a wrong kind, and this loop is
    // outside the try.
    if (key == "devKeyVariable" || key == "conversionCaseVariable") {
      if (!value.is_string() || !sdk::IsVariableName(value.get<std::string>()))
        return fail(key + " must be an environment variable's name");
      (key == "devKeyVariable" ? s.devKeyVariable : s.conversionCaseVariable) = value.get<std::string>();
    } else if (key == "devKeyFile" || key == "eventsFile") {
      if (!value.is_string() || !sdk::IsPlainFileName(value.get<std::string>()))
        return fail(key + " must be a plain file name");
      (key == "devKeyFile" ? s.devKeyFile : s.eventsFile) = value.get<std::string>();
    } else if (key == "conversionCase") {
      if (!value.is_string()) return fail("conversionCase must be a case's name");
      s.conversionCase = value.get<std::string>();
    } else if (key == "conversionSeconds") {
      // NaN would slip past both range comparisons, so finiteness has its own test. 0 and 3600
      // themselves are accepted.
      if (!value.is_number() || !std::isfinite(value.get<double>()) || value.get<double>() < 0 ||
          value.get<double>() > 3600)
        return fail("conversionSeconds must be a number from 0 to 3600");
      s.conversionSeconds = value.get<double>();
    } else if (key == "cases") {
      if (!value.is_object()) return fail("cases must be an object of named cases");
      hasCases = true;
      for (const auto& [name, entry] : value.items()) {
        ConversionCase conversionCase;
        const std::string fault = ReadCase(name, entry, conversionCase);
        if (!fault.empty()) return fail(fault);
        s.cases.emplace(name, std::move(conversionCase));
      }
    } else {
      return fail("unknown member '" + key + "'");
    }
  }
  if (!hasCases) return fail("cases are missing");
  // Waits until the loop is done because conversionCase may stand before or after cases. It also
  // covers the default: a file with only an "error" case and no conversionCase is refused, since
  // "organic" is not there. An empty cases object fails here too.
  if (s.cases.find(s.conversionCase) == s.cases.end())
    return fail("conversionCase '" + s.conversionCase + "' is not one of the cases");
  result.settings = std::move(s);
  return result;
}

}  // namespace appsflyer
