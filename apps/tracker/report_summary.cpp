/*
 * Turns one stored report, given as an endpoint name and its JSON fields, into a single line of
 * text. ReportSummary parses the fields, looks the endpoint up and hands both to Describe, which
 * picks the layout for that endpoint; longer layouts have a helper of their own. The helpers print
 * client values through Field and Shown, except the receipt and push token, which go through
 * Masked. A part that is absent or of the wrong type becomes a placeholder such as "-",
 * "records=?" or "impressions unreadable", so a malformed report still gets its line. The
 * functions keep no state between calls.
 */
#include "apps/tracker/report_summary.h"

#include <nlohmann/json.hpp>
#include <openssl/sha.h>

#include <cstdio>
#include <map>
#include <string_view>

#include "apps/tracker/endpoints.h"

namespace tracker {
namespace {

constexpr std::size_t kShownProgressRecords = 10;  // a batch holds up to 500; the rest is a count

// Tells whether a text can stand in the line unquoted. Blanks, commas, semicolons, quotes and
// parentheses are not plain because the lines use them as punctuation, so the value "a; b" cannot
// pass for two records. The empty text is refused as well: Shown then prints it as "", where
// otherwise nothing would be visible.
bool IsPlain(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text) {
    // The ranges are spelled out, so the result does not depend on the locale, and bytes outside
    // ASCII match none of them.
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       std::string_view("._-:/+@=").find(c) != std::string_view::npos;
    if (!plain) return false;
  }
  return true;
}

// A value as the line shows it: as is when plain, else as a JSON string (quotes and control
// characters escaped, bytes that are not UTF-8 replaced).
std::string Shown(const nlohmann::json& value) {
  // A string is taken without its quotes, so the number 30 and the string "30" look the same. An
  // object or array is dumped first; its brackets are not plain, so that dump is then quoted as a
  // string.
  const std::string text = value.is_string() ? value.get<std::string>() : DumpJson(value);
  return IsPlain(text) ? text : DumpJson(nlohmann::json(text));
}

// Gives "-" for an absent member, while a member that is present but null is shown as null.
std::string Field(const nlohmann::json& fields, const char* name) {
  const auto it = fields.find(name);
  return it == fields.end() ? std::string("-") : Shown(*it);
}

std::string Pair(const nlohmann::json& fields, const char* label, const char* name) {
  return std::string(label) + "=" + Field(fields, name);
}

// "<812 bytes sha256:1a2b3c4d5e6f>": tells two secrets apart without showing either.
std::string Masked(const nlohmann::json& fields, const char* name) {
  const auto it = fields.find(name);
  if (it == fields.end()) return "-";
  // A string is hashed as its own bytes, without JSON quotes. Other types are hashed as their JSON
  // text, because get<std::string>() throws on them.
  const std::string text = it->is_string() ? it->get<std::string>() : DumpJson(*it);
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
  // Six digest bytes make 12 hex digits, plus the closing null. Each snprintf writes two digits
  // and a null, which the next round overwrites, so the size 3 and the step 2 belong together.
  char hex[13];
  for (int i = 0; i < 6; ++i) std::snprintf(hex + 2 * i, 3, "%02x", digest[i]);
  return "<" + std::to_string(text.size()) + " bytes sha256:" + hex + ">";
}

// Compares the shown text, so both the number 1 and the string "1" give "yes". Other values, and
// "-" for an absent one, pass through unchanged.
std::string YesNo(const nlohmann::json& fields, const char* name) {
  const std::string value = Field(fields, name);
  return value == "1" ? "yes" : value == "0" ? "no" : value;
}

std::string Plural(std::int64_t count, const char* one) {
  return std::to_string(count) + " " + one + (count == 1 ? "" : "s");
}

std::string ProgressLine(const nlohmann::json& fields) {
  std::string line;
  // Put in front before the records are looked at, so the batch id is still shown when they are
  // unreadable.
  if (fields.contains("batchId")) line = "batch=" + Field(fields, "batchId") + " ";
  const auto progress = fields.find("progress");
  if (progress == fields.end() || !progress->is_array()) return line + "records=?";
  line += "records=" + std::to_string(progress->size());
  for (std::size_t i = 0; i < progress->size() && i < kShownProgressRecords; ++i) {
    const nlohmann::json& record = (*progress)[i];
    line += i == 0 ? ": " : "; ";
    if (!record.is_object()) {
      line += Shown(record);
      continue;
    }
    line += Field(record, "stepName") + " x" + Field(record, "stepCount") + " " + Field(record, "stepDuration") +
            "s status=" + Field(record, "status");
  }
  // The count at the front is the full size, so 12 records read "records=12: ", ten of them, then
  // "; and 2 more".
  if (progress->size() > kShownProgressRecords)
    line += "; and " + std::to_string(progress->size() - kShownProgressRecords) + " more";
  return line;
}

// "3 impressions (Banner 1, Fullscreen 2)" from the impression text of one session entry.
std::string Impressions(const nlohmann::json& text) {
  if (!text.is_string()) return "impressions unreadable";
  // With exceptions off, bad JSON gives a discarded value, which is not an object and so is caught
  // by the next check.
  const auto container = nlohmann::json::parse(text.get<std::string>(), nullptr, false);
  if (!container.is_object()) return "impressions unreadable";
  const auto list = container.find("impressionDataList");
  if (list == container.end()) return "0 impressions";  // "{}": none in this entry
  if (!list->is_array()) return "impressions unreadable";
  std::int64_t total = 0;
  std::map<std::string, std::int64_t> byFormat;
  for (const auto& impression : *list) {
    if (!impression.is_object()) continue;
    const auto count = impression.find("c");
    // A count that is absent or not an integer adds 0, but its format is still listed below.
    const std::int64_t c = count != impression.end() && count->is_number_integer() ? count->get<std::int64_t>() : 0;
    total += c;
    const auto format = impression.find("f");
    // Entries of one format are summed, so Banner 1 and Banner 2 become "Banner 3". The map also
    // puts the formats in sorted order, whatever order the client sent.
    byFormat[format != impression.end() ? Shown(*format) : std::string("?")] += c;
  }
  std::string shown = Plural(total, "impression");
  // Empty when the list held no objects; this avoids an empty pair of parentheses.
  if (byFormat.empty()) return shown;
  shown += " (";
  bool first = true;
  for (const auto& [format, count] : byFormat) {
    shown += (first ? "" : ", ") + format + " " + std::to_string(count);
    first = false;
  }
  return shown + ")";
}

std::string SessionDataLine(const nlohmann::json& fields) {
  const auto data = fields.find("sessionData");
  // The order of these tests matters: operator[] on a const object must not be used with a name it
  // does not hold, so contains() has to come first.
  if (data == fields.end() || !data->is_object() || !data->contains("impressionDataList") ||
      !(*data)["impressionDataList"].is_array())
    return "entries=?";
  const nlohmann::json& entries = (*data)["impressionDataList"];
  std::string line = "entries=" + std::to_string(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const nlohmann::json& entry = entries[i];
    line += i == 0 ? ": " : "; ";
    // Must stay ahead of the value() call below, which throws on anything but an object. An object
    // without "i" hands null to Impressions, which calls it unreadable.
    if (!entry.is_object()) {
      line += Shown(entry);
      continue;
    }
    line += Field(entry, "k") + " " + Field(entry, "d") + "s " + Impressions(entry.value("i", nlohmann::json()));
  }
  return line;
}

std::string KeysLine(const nlohmann::json& fields) {
  const auto keys = fields.find("keys");
  if (keys == fields.end() || !keys->is_string()) return "keys=?";
  const std::string& text = keys->get_ref<const std::string&>();
  std::string shown;
  std::size_t count = 0;
  // Runs while start <= size, so the piece after the last comma counts too: "a,b" gives 2 keys,
  // and an empty text gives one empty key, shown as "".
  for (std::size_t start = 0; start <= text.size();) {
    std::size_t comma = text.find(',', start);
    if (comma == std::string::npos) comma = text.size();
    shown += (count == 0 ? "" : ", ") + Shown(text.substr(start, comma - start));
    ++count;
    start = comma + 1;
  }
  return "keys=" + std::to_string(count) + ": " + shown;
}

std::string AttributionLine(const nlohmann::json& fields) {
  const auto data = fields.find("conversionData");
  if (data == fields.end() || !data->is_object()) return "conversionData=?";
  std::string line;
  // Kept in a named variable because items() only refers to the object; looping over the items()
  // of a temporary would leave that reference dangling.
  const nlohmann::ordered_json refs = AttributionRefs(*data);
  for (const auto& [member, value] : refs.items()) line += (line.empty() ? "" : " ") + member + "=" + Shown(value);
  const auto status = data->find("af_status");
  if (status != data->end()) line += " af_status=" + Shown(*status);
  return line;
}

// The switch has no default label, so a compiler that checks enum switches can point out an id
// without a case. Such an id would reach the empty line at the end.
std::string Describe(const EndpointInfo& endpoint, const nlohmann::json& f) {
  switch (endpoint.id) {
    case EndpointId::Initialize:
      return Pair(f, "device", "deviceId") + " " + Pair(f, "model", "deviceModel") + " " + Pair(f, "os", "deviceOs") +
             " " + Pair(f, "lang", "lang") + " " + Pair(f, "platform", "platform") + " " +
             Pair(f, "environment", "environment") + " " + Pair(f, "version", "clientVersion") + " " +
             Pair(f, "userAge", "userAge") + " " + Pair(f, "advertiserId", "advertiserId");
    case EndpointId::UpdatePlayerProgress:
      return ProgressLine(f);
    case EndpointId::UpdateSession:
      return "duration=" + Field(f, "duration") + "s " + Pair(f, "rewarded", "rewardedWatched") + " " +
             Pair(f, "interstitial", "interstitialWatched") + " " + Pair(f, "banner", "bannerWatched");
    case EndpointId::UpdateSessionData:
      return SessionDataLine(f);
    case EndpointId::UpdateSessionDataSuccess:
      return KeysLine(f);
    case EndpointId::Payment:
      return "subscription=" + YesNo(f, "isSubscription") + " userInitiated=" + YesNo(f, "userInitiated") + " " +
             Pair(f, "price", "price") + " " + Pair(f, "currency", "currency") + " receipt=" + Masked(f, "receipt");
    case EndpointId::UpdatePlayerAppsFlyerAttributes:
      return AttributionLine(f);
    case EndpointId::UpdatePlayerPushAttributes:
      return "pushToken=" + Masked(f, "pushToken");
    case EndpointId::UpdatePlayerAbTestAttributes:
      return Pair(f, "abTestId", "abTestId") + " " + Pair(f, "abTestGroup", "abTestGroup");
    case EndpointId::UpdatePlayerAdvertiserId:
      return Pair(f, "advertiserId", "advertiserId");
    case EndpointId::Performance:
      return Pair(f, "model", "deviceModel") + " " + Pair(f, "os", "deviceOs") + " " +
             Pair(f, "qualitySetting", "qualitySetting") + " " + Pair(f, "initialFps", "initialFps") + " " +
             Pair(f, "finalFps", "finalFps");
  }
  return {};
}

}  // namespace

std::string ReportSummary(const std::string& endpoint, const std::string& fieldsJson) {
  const auto fields = nlohmann::json::parse(fieldsJson, nullptr, false);
  // Tells the size alone, because text that cannot be parsed cannot be masked field by field
  // either.
  if (!fields.is_object()) return "(fields unreadable, " + std::to_string(fieldsJson.size()) + " bytes)";
  const EndpointInfo* info = FindEndpoint(endpoint);
  if (info != nullptr) return Describe(*info, fields);
  // Only the eleven are ever stored; another name means a file of some other server: its values
  // may hold anything, so only their names are shown.
  std::string names;
  for (const auto& [name, value] : fields.items()) names += (names.empty() ? "" : ", ") + Shown(name);
  return "fields: " + names;
}

}  // namespace tracker
