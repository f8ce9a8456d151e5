/*
 * Turns the text of an ad settings file into a MediationSettings value, or into one line of error
 * text with no settings at all. ParseMediationSettings checks the nesting depth, parses the JSON
 * and hands the root to Read, which goes down through ReadFormat to ReadNetworkFields. Small
 * checkers (Seconds, Fraction, Flag, Text, Points) each validate one value and stop at the first
 * fault by throwing SettingsFault, which ParseMediationSettings turns into the result's error. The
 * path of the current field is passed down as a string, so an error can name the exact spot, such
 * as formats.banner.networks[1].fillRate.
 */
#include "platform/sdk/mediation/mediation_settings.h"

#include <cmath>
#include <limits>
#include <set>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "platform/core/json_depth.h"

namespace mediation {
namespace {

using nlohmann::json;

// FormatFromKey searches this list, so a new Format must be added here as well as in SettingsKey,
// or its key is refused as unknown.
constexpr Format kFormats[] = {Format::Banner, Format::Interstitial, Format::RewardedVideo};

// Thrown inside the parser only; the message is the whole error line but for the origin.
struct SettingsFault : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Being noreturn, it lets callers go on without an else: after a failed check the optional or
// iterator they tested is never dereferenced.
[[noreturn]] void Fail(const std::string& where, const std::string& what) { throw SettingsFault(where + " " + what); }

// Inverts SettingsKey by trying every format, so both directions share one spelling. The match is
// exact: "Banner" gives nullopt.
std::optional<Format> FormatFromKey(std::string_view key) {
  for (Format f : kFormats)
    if (SettingsKey(f) == key) return f;
  return std::nullopt;
}

// An unknown field is an error rather than ignored, so a misspelt "filRate" cannot silently leave
// the default in force.
void CheckKeys(const json& object, const std::string& where, const std::set<std::string, std::less<>>& known) {
  for (const auto& [key, value] : object.items()) {
    (void)value;
    if (!known.contains(key)) Fail(where + "." + key, "is not a known field");
  }
}

// Hands back the same reference, not a copy, so the result lives only as long as the JSON tree it
// came from.
const json& ObjectAt(const json& value, const std::string& where) {
  if (!value.is_object()) Fail(where, "must be an object");
  return value;
}

double Seconds(const json& value, const std::string& where) {
  if (!value.is_number()) Fail(where, "must be a number of seconds");
  const double v = value.get<double>();
  if (!std::isfinite(v) || v < 0) Fail(where, "must be a number of seconds, 0 or more");
  return v;
}

double Fraction(const json& value, const std::string& where) {
  if (!value.is_number()) Fail(where, "must be a number from 0 to 1");
  const double v = value.get<double>();
  // Written as a negated range so that NaN, which fails both comparisons, is refused too.
  if (!(v >= 0 && v <= 1)) Fail(where, "must be a number from 0 to 1");
  return v;
}

bool Flag(const json& value, const std::string& where) {
  if (!value.is_boolean()) Fail(where, "must be true or false");
  return value.get<bool>();
}

std::string Text(const json& value, const std::string& where) {
  if (!value.is_string()) Fail(where, "must be a text");
  return value.get<std::string>();
}

int Points(const json& value, const std::string& where) {
  // The integer test comes first, so 320.0 is refused although its value is whole. The range is
  // checked as 64-bit, before the narrowing to int could change the value.
  if (!value.is_number_integer() || value.get<std::int64_t>() <= 0 || value.get<std::int64_t>() > 4096)
    Fail(where, "must be a whole number of points from 1 to 4096");
  return value.get<int>();
}

// The fields allowed both on a format, as defaults, and on a single network. A name added here
// needs a branch in ReadNetworkFields, otherwise it passes CheckKeys and has no effect. "name" is
// left out because a network's name cannot be a default.
const std::set<std::string, std::less<>> kNetworkFields = {
    "reportedName",  "adGroupType",          "loadDelaySeconds", "fillRate",       "errors",
    "expirySeconds", "showSeconds",          "grantsReward",     "rewardLabel",    "rewardAmount",
    "skippableAfterSeconds", "revenuePerImpression", "impressionJson", "neverAnswersRequests",
    "neverAnswersShows", "bannerWidth", "bannerHeight"};

// Applies the network fields present in `object` over `n`.
void ReadNetworkFields(const json& object, const std::string& where, NetworkSettings& n) {
  // Fields missing from the object leave n as it was, which is what makes defaults work. A key
  // without a branch is skipped; a network's "name" passes through this way, as ReadFormat reads
  // it itself.
  for (const auto& [key, value] : object.items()) {
    const std::string at = where + "." + key;
    if (key == "reportedName") {
      n.reportedName = Text(value, at);
    } else if (key == "adGroupType") {
      n.adGroupType = Text(value, at);
    } else if (key == "loadDelaySeconds") {
      n.loadDelaySeconds = Seconds(value, at);
    } else if (key == "fillRate") {
      n.fillRate = Fraction(value, at);
    } else if (key == "errors") {
      if (!value.is_array() || value.empty()) Fail(at, "must be a list of one or more error texts");
      // A network's list replaces the inherited one instead of adding to it: defaults of ["A",
      // "B"] and a network with ["C"] leave just "C".
      n.errors.clear();
      for (std::size_t i = 0; i < value.size(); ++i) {
        std::string text = Text(value[i], at + "[" + std::to_string(i) + "]");
        if (text.empty()) Fail(at + "[" + std::to_string(i) + "]", "must not be empty");
        n.errors.push_back(std::move(text));
      }
    } else if (key == "expirySeconds") {
      n.expirySeconds = Seconds(value, at);
    } else if (key == "showSeconds") {
      n.showSeconds = Seconds(value, at);
    } else if (key == "grantsReward") {
      n.grantsReward = Flag(value, at);
    } else if (key == "rewardLabel") {
      n.rewardLabel = Text(value, at);
    } else if (key == "rewardAmount") {
      if (!value.is_number() || !std::isfinite(value.get<double>()) || value.get<double>() < 0)
        Fail(at, "must be a number, 0 or more");
      n.rewardAmount = value.get<float>();
    } else if (key == "skippableAfterSeconds") {
      // null undoes a value inherited from the format's defaults, which leaving the field out
      // would keep.
      if (value.is_null())
        n.skippableAfterSeconds.reset();
      else
        n.skippableAfterSeconds = Seconds(value, at);
    } else if (key == "revenuePerImpression") {
      // null means no known revenue, which differs from 0, and lets one network drop the format's
      // default.
      if (value.is_null()) {
        n.revenuePerImpression.reset();
      } else {
        if (!value.is_number() || !std::isfinite(value.get<double>()) || value.get<double>() < 0)
          Fail(at, "must be a number of dollars, 0 or more, or null");
        n.revenuePerImpression = value.get<double>();
      }
    } else if (key == "impressionJson") {
      n.impressionJson = Flag(value, at);
    } else if (key == "neverAnswersRequests") {
      n.neverAnswersRequests = Flag(value, at);
    } else if (key == "neverAnswersShows") {
      n.neverAnswersShows = Flag(value, at);
    } else if (key == "bannerWidth") {
      n.bannerWidth = Points(value, at);
    } else if (key == "bannerHeight") {
      n.bannerHeight = Points(value, at);
    }
  }
}

// Works in two layers: network fields written on the format itself fill a set of defaults, then
// each network starts from a copy and applies its own fields. With fillRate 0.5 on the format and
// 0.9 on its second network, the first network gets 0.5 and the second 0.9.
FormatSettings ReadFormat(const json& object, const std::string& where) {
  ObjectAt(object, where);
  std::set<std::string, std::less<>> known = kNetworkFields;
  known.insert({"networks", "refreshSeconds", "closeWaitSeconds"});
  CheckKeys(object, where, known);

  FormatSettings format;
  NetworkSettings defaults;
  json defaultsObject = json::object();
  for (const auto& [key, value] : object.items())
    if (kNetworkFields.contains(key)) defaultsObject[key] = value;
  ReadNetworkFields(defaultsObject, where, defaults);
  if (const auto it = object.find("refreshSeconds"); it != object.end()) {
    format.refreshSeconds = Seconds(*it, where + ".refreshSeconds");
    // Seconds alone would let 0 or 0.5 through; a refresh interval needs the higher floor.
    if (format.refreshSeconds < 1) Fail(where + ".refreshSeconds", "must be 1 second or more");
  }
  if (const auto it = object.find("closeWaitSeconds"); it != object.end())
    format.closeWaitSeconds = Seconds(*it, where + ".closeWaitSeconds");

  const auto networks = object.find("networks");
  // A format may have no networks. Its defaults have been checked by now, so a bad value there
  // still fails, but with no network to carry them they are dropped.
  if (networks == object.end()) return format;
  if (!networks->is_array()) Fail(where + ".networks", "must be a list of networks");
  std::set<std::string> names;
  for (std::size_t i = 0; i < networks->size(); ++i) {
    const std::string at = where + ".networks[" + std::to_string(i) + "]";
    const json& entry = ObjectAt((*networks)[i], at);
    std::set<std::string, std::less<>> networkKnown = kNetworkFields;
    networkKnown.insert("name");
    CheckKeys(entry, at, networkKnown);
    // A fresh copy per entry keeps one network's overrides from leaking into the next.
    NetworkSettings network = defaults;
    const auto name = entry.find("name");
    if (name == entry.end()) Fail(at + ".name", "is missing");
    network.name = Text(*name, at + ".name");
    if (network.name.empty()) Fail(at + ".name", "must not be empty");
    // The set belongs to this call, so a name must be unique within its format but may appear
    // again under another one.
    if (!names.insert(network.name).second) Fail(at + ".name", "'" + network.name + "' is listed twice");
    ReadNetworkFields(entry, at, network);
    // File order is kept, since the networks are tried in that order when an ad is loaded.
    format.networks.push_back(std::move(network));
  }
  return format;
}

MediationSettings Read(const json& root) {
  ObjectAt(root, "the file");
  // The empty path makes an unknown top-level field come out as ".sed"; ParseMediationSettings
  // removes the dot.
  CheckKeys(root, "", {"seed", "initializeSeconds", "pausesApp", "adUnits", "formats"});
  MediationSettings settings;
  if (const auto it = root.find("seed"); it != root.end()) {
    // Read as 64-bit so that 4294967296 is seen as too large instead of wrapping to 0 in the cast
    // below.
    if (!it->is_number_integer() || it->get<std::int64_t>() < 0 ||
        it->get<std::int64_t>() > std::numeric_limits<std::uint32_t>::max())
      Fail("seed", "must be a whole number from 0 to 4294967295");
    settings.seed = static_cast<std::uint32_t>(it->get<std::int64_t>());
  }
  if (const auto it = root.find("initializeSeconds"); it != root.end())
    settings.initializeSeconds = Seconds(*it, "initializeSeconds");
  if (const auto it = root.find("pausesApp"); it != root.end()) settings.pausesApp = Flag(*it, "pausesApp");

  const auto units = root.find("adUnits");
  // The one required top-level field, though an empty list passes. The others keep their initial
  // values when absent.
  if (units == root.end() || !units->is_array()) Fail("adUnits", "must be a list of ad units");
  std::set<std::string> ids;
  for (std::size_t i = 0; i < units->size(); ++i) {
    const std::string at = "adUnits[" + std::to_string(i) + "]";
    const json& entry = ObjectAt((*units)[i], at);
    CheckKeys(entry, at, {"id", "name", "format"});
    AdUnitSettings unit;
    const auto id = entry.find("id");
    if (id == entry.end()) Fail(at + ".id", "is missing");
    unit.id = Text(*id, at + ".id");
    if (unit.id.empty()) Fail(at + ".id", "must not be empty");
    // Ids are unique across all formats, because FindAdUnit looks up by id alone and would never
    // reach a second entry.
    if (!ids.insert(unit.id).second) Fail(at + ".id", "'" + unit.id + "' is listed twice");
    if (const auto name = entry.find("name"); name != entry.end()) unit.name = Text(*name, at + ".name");
    const auto format = entry.find("format");
    if (format == entry.end()) Fail(at + ".format", "is missing");
    const std::string key = Text(*format, at + ".format");
    const std::optional<Format> f = FormatFromKey(key);
    if (!f) Fail(at + ".format", "'" + key + "' is not a known format (banner, interstitial, rewardedVideo)");
    unit.format = *f;
    settings.adUnits.push_back(std::move(unit));
  }

  if (const auto formats = root.find("formats"); formats != root.end()) {
    ObjectAt(*formats, "formats");
    for (const auto& [key, value] : formats->items()) {
      const std::optional<Format> f = FormatFromKey(key);
      if (!f) Fail("formats." + key, "is not a known format (banner, interstitial, rewardedVideo)");
      // The enum's integer value is the index: banner 0, interstitial 1, rewardedVideo 2. A format
      // missing from the file keeps its initial settings.
      settings.formats[static_cast<int>(*f)] = ReadFormat(value, "formats." + key);
    }
  }
  return settings;
}

}  // namespace

// The spelling of each format in the settings file, separate from ToString, which gives the text
// impressions report. The return after the switch covers a value outside the enum.
std::string_view SettingsKey(Format format) {
  switch (format) {
    case Format::Banner: return "banner";
    case Format::Interstitial: return "interstitial";
    case Format::RewardedVideo: return "rewardedVideo";
  }
  return "banner";
}

// A linear search that returns null for an unknown id. The pointer goes into adUnits, so it must
// not outlive this object or a change to that list.
const AdUnitSettings* MediationSettings::FindAdUnit(std::string_view id) const {
  for (const AdUnitSettings& unit : adUnits)
    if (unit.id == id) return &unit;
  return nullptr;
}

MediationSettingsResult ParseMediationSettings(std::string_view text, std::string_view origin) {
  const std::string prefix = std::string(origin) + ": ";
  // Measured on the raw text, so input that is too deep is turned away before a tree is built from
  // it.
  if (engine::JsonNestingDepth(text) > engine::kMaxJsonDepth)
    return {std::nullopt, prefix + "nested too deeply to be ad settings"};
  json root;
  try {
    root = json::parse(text);
  } catch (const json::parse_error& error) {
    return {std::nullopt, prefix + "is not valid JSON (" + error.what() + ")"};
  }
  try {
    // On success the error text is empty; in every failing return the settings are nullopt.
    return {Read(root), {}};
  } catch (const SettingsFault& fault) {
    std::string what = fault.what();
    // For example, ".sed is not a known field" becomes "data/ads.json: sed is not a known field".
    // Nested paths start with a name and are left alone.
    if (!what.empty() && what.front() == '.') what.erase(0, 1);  // top-level fields have no parent
    return {std::nullopt, prefix + what};
  } catch (const json::exception& error) {
    return {std::nullopt, prefix + error.what()};
  }
}

}  // namespace mediation
