/*
 * Turns the game settings from JSON text into a record, writes a record back as JSON and merges
 * one record into another. FromJson refuses text that nests too deep or is no object, then fills a
 * default record through the Read helpers, which leave a field untouched when its member is
 * absent, null or of the wrong type. CopyFrom lays such a record over an existing one. Unset
 * strings and a zero version leave the target alone, but booleans have no unset state, so one that
 * was missing from the JSON arrives as false and switches the setting off.
 */
#include "gm/tov_gm_game_settings.h"

#include <cmath>
#include <limits>

#include "foundation/tov_log.h"
#include "gm/tov_gm_helper.h"
#include "platform/core/json_depth.h"

namespace TovanGM {
namespace {

// Built on first use, so it works even when called during static initialization.
const TovanLog::TovLog& Log() {
  static const TovanLog::TovLog log("TovGmGameSettings", TovanLog::DebugLevels::Debug);
  return log;
}

// Only logs: the caller has not touched the field, so it keeps the value it had, which in FromJson
// is the default. type_name() gives the JSON kind, such as "string" or "number", and not the
// offending value.
void WrongType(const char* member, const nlohmann::json& value) {
  Log().Warning(std::string("\"") + member + "\" is " + value.type_name() + ", which it can not be; it reads as unset",
                "FromJson");
}

// Takes JSON strings only, with no conversion: a number 5 does not become "5". Null passes without
// a warning because ToJsonText writes unset strings that way, so its output reads back quietly.
void ReadString(const nlohmann::json& object, const char* member, std::optional<std::string>& field) {
  const auto it = object.find(member);
  if (it == object.end() || it->is_null()) return;
  if (it->is_string()) {
    field = it->get<std::string>();
  } else {
    WrongType(member, *it);
  }
}

// Takes true and false only; 0, 1 and "true" get the warning and leave the field as it was.
void ReadBool(const nlohmann::json& object, const char* member, bool& field) {
  const auto it = object.find(member);
  if (it == object.end() || it->is_null()) return;
  if (it->is_boolean()) {
    field = it->get<bool>();
  } else {
    WrongType(member, *it);
  }
}

// Accepts integers as well as fractions, since is_number() covers both.
void ReadFloat(const nlohmann::json& object, const char* member, float& field) {
  const auto it = object.find(member);
  if (it == object.end() || it->is_null()) return;
  if (it->is_number()) {
    const double value = it->get<double>();
    // Checked as a double before narrowing, because casting a value beyond the float range is
    // undefined. For example, 1e39 exceeds the float maximum of about 3.4e38, so it falls through
    // to the warning and the field stays unset.
    if (std::fabs(value) <= std::numeric_limits<float>::max()) {
      field = static_cast<float>(value);
      return;
    }
  }
  WrongType(member, *it);
}

}  // namespace

// Sets only these four fields; the others keep their defaults. The last three arguments are all
// bool, and legacyMarketing comes before subscription although the fields are declared the other
// way round, so a swapped pair compiles unnoticed.
TovGmGameSettings::TovGmGameSettings(std::string appStoreIdValue, bool legacyMarketing, bool subscription,
                                     bool persistentProgress)
    : appStoreId(std::move(appStoreIdValue)),
      subscriptionEnabled(subscription),
      legacyMarketingEnabled(legacyMarketing),
      PersistentProgressEnabled(persistentProgress) {}

std::optional<TovGmGameSettings> TovGmGameSettings::FromJson(std::string_view text) {
  // Has to come before the parse, which would otherwise build the deeply nested value.
  if (!engine::JsonDepthWithin(text)) {
    Log().Error("Game settings nest deeper than " + std::to_string(engine::kMaxJsonDepth) +
                    " levels; they are not read: " + TovGmHelper::LoggedAnswer(text),
                "FromJson");
    return std::nullopt;
  }
  // With exceptions off, malformed text yields a discarded value instead of a throw, and the next
  // test catches it.
  const nlohmann::json object = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (object.is_discarded() || !object.is_object()) {
    Log().Error("Game settings are not a JSON object: " + TovGmHelper::LoggedAnswer(text), "FromJson");
    return std::nullopt;
  }
  // Starts from the defaults, so one bad member costs only its own field and the rest is still
  // read. Members not named here are ignored.
  TovGmGameSettings s;
  ReadString(object, "adjustFirstOpenEvent", s.adjustFirstOpenEvent);
  ReadString(object, "adjustFirstLevelCompletedEvent", s.adjustFirstLevelCompletedEvent);
  ReadString(object, "adjustInterstitialAttemptEvent", s.adjustInterstitialAttemptEvent);
  ReadString(object, "adjustInterstitialShowEvent", s.adjustInterstitialShowEvent);
  ReadString(object, "adjustRewardedShowEvent", s.adjustRewardedShowEvent);
  ReadString(object, "adjustPaymentInitEvent", s.adjustPaymentInitEvent);
  ReadString(object, "adjustGiftEvent", s.adjustGiftEvent);
  ReadFloat(object, "minClientVersion", s.minClientVersion);
  ReadString(object, "appStoreId", s.appStoreId);
  ReadBool(object, "trackProgress", s.trackProgress);
  ReadBool(object, "pushEnabled", s.pushEnabled);
  ReadBool(object, "subscriptionEnabled", s.subscriptionEnabled);
  ReadBool(object, "leaderboardEnabled", s.leaderboardEnabled);
  ReadBool(object, "liveTuneEnabled", s.liveTuneEnabled);
  ReadBool(object, "legacyMarketingEnabled", s.legacyMarketingEnabled);
  ReadBool(object, "PersistentProgressEnabled", s.PersistentProgressEnabled);
  return s;
}

// ordered_json keeps the members in the order they are added, where plain json would sort them by
// name. The names must match those in FromJson, or a written record would not read back.
std::string TovGmGameSettings::ToJsonText() const {
  nlohmann::ordered_json j;
  // A default-constructed ordered_json is null, which is how an unset string is written.
  const auto text = [](const std::optional<std::string>& s) {
    return s ? nlohmann::ordered_json(*s) : nlohmann::ordered_json();
  };
  j["adjustFirstOpenEvent"] = text(adjustFirstOpenEvent);
  j["adjustFirstLevelCompletedEvent"] = text(adjustFirstLevelCompletedEvent);
  j["adjustInterstitialAttemptEvent"] = text(adjustInterstitialAttemptEvent);
  j["adjustInterstitialShowEvent"] = text(adjustInterstitialShowEvent);
  j["adjustRewardedShowEvent"] = text(adjustRewardedShowEvent);
  j["adjustPaymentInitEvent"] = text(adjustPaymentInitEvent);
  j["adjustGiftEvent"] = text(adjustGiftEvent);
  // The float is widened to a double, so 1.1 is written as 1.100000023841858; it reads back as the
  // same float.
  j["minClientVersion"] = minClientVersion;
  j["appStoreId"] = text(appStoreId);
  j["trackProgress"] = trackProgress;
  j["pushEnabled"] = pushEnabled;
  j["subscriptionEnabled"] = subscriptionEnabled;
  j["leaderboardEnabled"] = leaderboardEnabled;
  j["liveTuneEnabled"] = liveTuneEnabled;
  j["legacyMarketingEnabled"] = legacyMarketingEnabled;
  j["PersistentProgressEnabled"] = PersistentProgressEnabled;
  return j.dump();
}

// An empty incoming string still has a value and so replaces the old one; only a null string is
// skipped.
void TovGmGameSettings::CopyFrom(const TovGmGameSettings& gameSettings) {
  const auto copy = [](const std::optional<std::string>& from, std::optional<std::string>& to) {
    if (from.has_value()) to = from;
  };
  copy(gameSettings.adjustFirstOpenEvent, adjustFirstOpenEvent);
  copy(gameSettings.adjustFirstLevelCompletedEvent, adjustFirstLevelCompletedEvent);
  copy(gameSettings.adjustInterstitialAttemptEvent, adjustInterstitialAttemptEvent);
  copy(gameSettings.adjustInterstitialShowEvent, adjustInterstitialShowEvent);
  copy(gameSettings.adjustRewardedShowEvent, adjustRewardedShowEvent);
  copy(gameSettings.adjustPaymentInitEvent, adjustPaymentInitEvent);
  copy(gameSettings.adjustGiftEvent, adjustGiftEvent);
  copy(gameSettings.appStoreId, appStoreId);
  // Zero stands for "not set" here. denorm_min is the smallest positive float, so an ordinary
  // version such as 1.2 passes and 0 does not.
  if (std::fabs(gameSettings.minClientVersion) > std::numeric_limits<float>::denorm_min())
    minClientVersion = gameSettings.minClientVersion;
  trackProgress = gameSettings.trackProgress;
  pushEnabled = gameSettings.pushEnabled;
  liveTuneEnabled = gameSettings.liveTuneEnabled;
  subscriptionEnabled = gameSettings.subscriptionEnabled;
  leaderboardEnabled = gameSettings.leaderboardEnabled;
  legacyMarketingEnabled = gameSettings.legacyMarketingEnabled;
}

}  // namespace TovanGM
