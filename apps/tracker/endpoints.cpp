/*
 * Checks the form a client posts to one of the tracker's endpoints and turns it into the JSON that
 * is stored. A name leads through FindEndpoint to a row of kEndpoints, and CheckFields puts that
 * row's shared fields and its RulesFor table through CheckValue, stopping at the first wrong
 * field. Lists are treated more gently: their malformed records are set aside with a reason while
 * the rest go on. AttributionRefs and SessionDataWithEntries then work on JSON of the shape
 * CheckFields has let through, and DumpJson writes JSON as text. Failures travel as text, where an
 * empty string means success.
 */
#include "apps/tracker/endpoints.h"

#include <array>
#include <initializer_list>
#include <limits>
#include <vector>

#include "platform/core/json_depth.h"

namespace tracker {
namespace {

// Info uses an id's numeric value as the index into this table, so the rows must stand in the
// order of the enum's values. The last member is needsPlayer: with true, CheckFields also demands
// a playerId field.
constexpr std::array<EndpointInfo, 11> kEndpoints{{
    {EndpointId::Initialize, "initialize", false},
    {EndpointId::UpdatePlayerProgress, "updatePlayerProgress", true},
    {EndpointId::UpdateSession, "updateSession", true},
    {EndpointId::UpdateSessionData, "updateSessionData", true},
    {EndpointId::UpdateSessionDataSuccess, "updateSessionDataSuccess", false},
    {EndpointId::Payment, "payment", true},
    {EndpointId::UpdatePlayerAppsFlyerAttributes, "updatePlayerAppsFlyerAttributes", true},
    {EndpointId::UpdatePlayerPushAttributes, "updatePlayerPushAttributes", true},
    {EndpointId::UpdatePlayerAbTestAttributes, "updatePlayerAbTestAttributes", true},
    {EndpointId::UpdatePlayerAdvertiserId, "updatePlayerAdvertiserId", true},
    {EndpointId::Performance, "performance", false},
}};

// A new kind needs its own case in CheckValue; without one, each field using it is refused with
// "has an unknown rule".
enum class Kind {
  Present,      // any text, even empty
  NonEmpty,
  Integer,      // 64-bit
  Count,        // integer 0 or more
  Flag,         // "0" or "1"
  Decimal,      // invariant decimal text
  PlayerId,     // positive 64-bit
  Quality,      // 1..10
  KeyList,      // comma-separated, no empty key
  ProgressList,  // JSON array; its records are judged one by one
  BatchId,      // 1..64 of [A-Za-z0-9_-]
  SessionData,  // JSON object holding "impressionDataList"
  JsonObject,   // JSON object text
};

// An optional field may be absent, but once sent it must satisfy its kind like a required one: a
// batchId that breaks its rule fails the request.
struct FieldRule {
  const char* name;
  Kind kind;
  bool required = true;
};

// The endpoint's own fields only; CheckFields puts clientApiVersion and, where needed, playerId in
// front. The tables are function statics, built on the first call, so the returned reference stays
// valid. Their order is the order of checking and so decides which of several wrong fields is
// reported.
const std::vector<FieldRule>& RulesFor(EndpointId id) {
  static const std::vector<FieldRule> kInitialize{
      {"platform", Kind::Integer},     {"environment", Kind::Integer}, {"deviceId", Kind::NonEmpty},
      {"userAge", Kind::Count},        {"lang", Kind::Present},        {"deviceModel", Kind::Present},
      {"deviceOs", Kind::Present},     {"clientVersion", Kind::Decimal},
      {"advertiserId", Kind::Present, false}};
  static const std::vector<FieldRule> kProgress{{"progress", Kind::ProgressList},
                                                {"batchId", Kind::BatchId, false}};
  static const std::vector<FieldRule> kSession{{"duration", Kind::Count},
                                               {"rewardedWatched", Kind::Count},
                                               {"interstitialWatched", Kind::Count},
                                               {"bannerWatched", Kind::Count}};
  static const std::vector<FieldRule> kSessionData{{"sessionData", Kind::SessionData}};
  static const std::vector<FieldRule> kSessionDataSuccess{{"keys", Kind::KeyList}};
  static const std::vector<FieldRule> kPayment{{"isSubscription", Kind::Flag},
                                               {"receipt", Kind::NonEmpty},
                                               {"price", Kind::Decimal, false},
                                               {"currency", Kind::Present, false},
                                               {"userInitiated", Kind::Flag}};
  static const std::vector<FieldRule> kAttribution{{"conversionData", Kind::JsonObject}};
  static const std::vector<FieldRule> kPush{{"pushToken", Kind::NonEmpty}};
  static const std::vector<FieldRule> kAbTest{{"abTestId", Kind::Integer}, {"abTestGroup", Kind::Integer}};
  static const std::vector<FieldRule> kAdvertiser{{"advertiserId", Kind::NonEmpty}};
  // The two fps fields are plain integers: no lower bound is set and they are not compared with
  // each other.
  static const std::vector<FieldRule> kPerformance{{"deviceModel", Kind::Present},
                                                   {"deviceOs", Kind::Present},
                                                   {"qualitySetting", Kind::Quality},
                                                   {"initialFps", Kind::Integer},
                                                   {"finalFps", Kind::Integer}};
  switch (id) {
    case EndpointId::Initialize: return kInitialize;
    case EndpointId::UpdatePlayerProgress: return kProgress;
    case EndpointId::UpdateSession: return kSession;
    case EndpointId::UpdateSessionData: return kSessionData;
    case EndpointId::UpdateSessionDataSuccess: return kSessionDataSuccess;
    case EndpointId::Payment: return kPayment;
    case EndpointId::UpdatePlayerAppsFlyerAttributes: return kAttribution;
    case EndpointId::UpdatePlayerPushAttributes: return kPush;
    case EndpointId::UpdatePlayerAbTestAttributes: return kAbTest;
    case EndpointId::UpdatePlayerAdvertiserId: return kAdvertiser;
    case EndpointId::Performance: return kPerformance;
  }
  // Reached only by an id that matches none of the cases, since the function has to return some
  // reference.
  return kInitialize;
}

// The JSON parser keeps non-negative whole numbers as unsigned, so those are compared as unsigned:
// read as int64, a value above its range would turn negative. That branch ignores `minimum`, which
// holds as long as callers pass 0 or less. With minimum 0, 3000000000 fails in the unsigned branch
// and -1 in the signed one; 1.0 is a float and fails at once.
bool IsInt32(const nlohmann::json& value, std::int64_t minimum) {
  if (!value.is_number_integer()) return false;
  if (value.is_number_unsigned()) return value.get<std::uint64_t>() <= std::numeric_limits<std::int32_t>::max();
  const auto v = value.get<std::int64_t>();
  return v >= minimum && v <= std::numeric_limits<std::int32_t>::max();
}

// Lets a status be negative, unlike the counts and durations, which pass 0 as their minimum.
constexpr std::int64_t kAnyInt32 = std::numeric_limits<std::int32_t>::min();

// Empty when the record is a well-formed progress record, else what is wrong with it.
std::string CheckProgressRecord(const nlohmann::json& record) {
  if (!record.is_object()) return "is not an object";
  const auto stepName = record.find("stepName");
  // The type test must come before get_ref, which throws when the value is not a string.
  if (stepName == record.end() || !stepName->is_string() || stepName->get_ref<const std::string&>().empty())
    return "has no stepName";
  for (const char* member : {"stepCount", "stepDuration"}) {
    const auto it = record.find(member);
    if (it == record.end() || !IsInt32(*it, 0)) return std::string("has no whole ") + member + " of 0 or more";
  }
  const auto status = record.find("status");
  if (status == record.end() || !IsInt32(*status, kAnyInt32)) return "has no whole status";
  return {};
}

// The well-formed records of `list`, in their order; each other one goes to `rejected` with its
// place in the posted list. A client resends what it keeps, so a record it got wrong must not hold
// back the ones it got right.
nlohmann::json KeepWellFormedRecords(nlohmann::json list, nlohmann::json& rejected,
                                     std::string (*check)(const nlohmann::json&)) {
  nlohmann::json kept = nlohmann::json::array();
  for (std::size_t i = 0; i < list.size(); ++i) {
    std::string problem = check(list[i]);
    if (problem.empty()) {
      // Moving an element out leaves a null in its slot and the list's size unchanged, so `i`
      // remains the posted position. For good, bad, good the result has two records and `rejected`
      // gains index 1.
      kept.push_back(std::move(list[i]));
    } else {
      rejected.push_back({{"index", i}, {"error", std::move(problem)}});
    }
  }
  return kept;
}

// The session data's shape; its entries are judged one by one, like progress records.
std::string CheckSessionData(const nlohmann::json& data) {
  // Only the outer shape is judged here, and an empty array passes. CheckFields relies on it when
  // it takes the list out of the parsed object.
  if (!data.is_object()) return "is not a JSON object";
  const auto list = data.find("impressionDataList");
  if (list == data.end() || !list->is_array()) return "has no impressionDataList array";
  return {};
}

// Empty when the entry is a well-formed session entry, else what is wrong with it.
std::string CheckSessionEntry(const nlohmann::json& entry) {
  if (!entry.is_object()) return "is not an object";
  const auto k = entry.find("k");
  // CheckFields later reads k from each kept entry as a string, so an entry without one must not
  // get through.
  if (k == entry.end() || !k->is_string() || k->get_ref<const std::string&>().empty()) return "has no key k";
  const auto d = entry.find("d");
  if (d == entry.end() || !IsInt32(*d, 0)) return "has no whole duration d of 0 or more";
  const auto impressions = entry.find("i");
  if (impressions == entry.end() || !impressions->is_string()) return "has no impression text i";
  // The impressions travel as JSON text inside the JSON; "{}" when there were none.
  const std::string& text = impressions->get_ref<const std::string&>();
  // In the outer JSON this is just a string, so its own nesting has to be measured before it is
  // parsed in turn.
  if (!engine::JsonDepthWithin(text)) return "has impression text i nested too deeply";
  // With exceptions off, bad text, the empty string included, gives a discarded value instead of a
  // throw. The parsed object serves only this check; the entry keeps its text.
  const auto inner = nlohmann::json::parse(text, nullptr, false);
  if (inner.is_discarded() || !inner.is_object()) return "has impression text i that is not a JSON object";
  return {};
}

// Empty when the text satisfies the rule; JSON kinds leave their parsed value in `parsed`.
std::string CheckValue(Kind kind, const std::string& text, nlohmann::json& parsed) {
  // Each message is the end of a sentence that CheckFields begins with the field's name, as in
  // "field 'duration' is empty".
  switch (kind) {
    case Kind::Present: return {};
    case Kind::NonEmpty: return text.empty() ? "is empty" : "";
    case Kind::Integer: return ParseInteger(text) ? "" : "is not a whole number";
    case Kind::Count: {
      const auto v = ParseInteger(text);
      return v && *v >= 0 ? "" : "is not a whole number of 0 or more";
    }
    case Kind::Flag: return text == "0" || text == "1" ? "" : "is not 0 or 1";
    case Kind::Decimal: return IsDecimal(text) ? "" : "is not a decimal number";
    case Kind::PlayerId: {
      const auto v = ParseInteger(text);
      return v && *v > 0 ? "" : "is not a positive player id";
    }
    case Kind::Quality: {
      const auto v = ParseInteger(text);
      return v && *v >= 1 && *v <= 10 ? "" : "is not a quality level 1..10";
    }
    case Kind::KeyList: {
      if (text.empty()) return "is empty";
      // Each round looks at one key, from `start` to the next comma or the end. In "a,,b" the
      // second round has start 2 and a comma at 2, so the key is empty. In "a," the second round
      // starts at 2, the text's size, and finds no comma; the empty test stands before the return
      // so that this trailing comma is refused too.
      std::size_t start = 0;
      while (true) {
        const std::size_t comma = text.find(',', start);
        const std::size_t end = comma == std::string::npos ? text.size() : comma;
        if (end == start) return "holds an empty key";
        if (comma == std::string::npos) return {};
        start = comma + 1;
      }
    }
    case Kind::BatchId: return IsBatchId(text) ? "" : "is not 1..64 characters of A-Z, a-z, 0-9, _ and -";
    case Kind::ProgressList:
    case Kind::SessionData:
    case Kind::JsonObject: {
      // Checked before parsing: the parser copes with any depth, but storing the value dumps it
      // recursively, and text this deep comes from no honest client.
      if (!engine::JsonDepthWithin(text)) return "is nested too deeply";
      // Parsing without exceptions: malformed text comes back as a discarded value, which the next
      // line turns into a message.
      parsed = nlohmann::json::parse(text, nullptr, false);
      if (parsed.is_discarded()) return "is not JSON";
      if (kind == Kind::ProgressList) return parsed.is_array() ? "" : "is not a JSON array";
      if (kind == Kind::SessionData) return CheckSessionData(parsed);
      return parsed.is_object() ? "" : "is not a JSON object";
    }
  }
  // Not empty, so a kind without a case refuses the field rather than letting it pass unchecked.
  return "has an unknown rule";
}

}  // namespace

std::span<const EndpointInfo> AllEndpoints() { return kEndpoints; }

// Exact, case-sensitive match; null when no endpoint has the name, so callers must test the
// result.
const EndpointInfo* FindEndpoint(std::string_view name) {
  for (const EndpointInfo& endpoint : kEndpoints)
    if (name == endpoint.name) return &endpoint;
  return nullptr;
}

// The id must be one of the table's, as its value is used directly as the index.
const EndpointInfo& Info(EndpointId id) { return kEndpoints[static_cast<std::size_t>(id)]; }

// On a wrong or missing field the result returns early with `error` set, before playerId and
// `stored` are filled, so look at `error` first. Malformed list records do not set it; they are
// only listed in `rejected`.
CheckedFields CheckFields(const EndpointInfo& endpoint, const FormFields& form) {
  CheckedFields result;
  std::vector<FieldRule> rules{{"clientApiVersion", Kind::Decimal}};
  if (endpoint.needsPlayer) rules.push_back({"playerId", Kind::PlayerId});
  const auto& own = RulesFor(endpoint.id);
  rules.insert(rules.end(), own.begin(), own.end());

  // Parsed values of the JSON kinds by field name, so that they are stored as structures and not
  // as quoted text.
  nlohmann::json parsedValues = nlohmann::json::object();
  for (const FieldRule& rule : rules) {
    const std::string* value = form.Find(rule.name);
    if (value == nullptr) {
      if (!rule.required) continue;
      result.error = std::string("missing field '") + rule.name + "'";
      return result;
    }
    nlohmann::json parsed;
    const std::string problem = CheckValue(rule.kind, *value, parsed);
    if (!problem.empty()) {
      result.error = std::string("field '") + rule.name + "' " + problem;
      return result;
    }
    // CheckValue has established that this is an array. If none of its records is well formed, the
    // request still passes, with an empty list.
    if (rule.kind == Kind::ProgressList)
      parsed = KeepWellFormedRecords(std::move(parsed), result.rejected, CheckProgressRecord);
    if (rule.kind == Kind::BatchId) result.batchId = *value;
    if (rule.kind == Kind::SessionData) {
      // `list` refers into `parsed`, so the assignment below replaces the posted entries there.
      // entryKeys is filled from the kept entries, so its positions match the stored list and not
      // the posted one.
      nlohmann::json& list = parsed["impressionDataList"];
      list = KeepWellFormedRecords(std::move(list), result.rejected, CheckSessionEntry);
      for (const auto& entry : list) result.entryKeys.push_back(entry["k"].get<std::string>());
    }
    // Text kinds leave `parsed` null, while the JSON kinds accept only an array or object, so null
    // here means there is nothing parsed to keep.
    if (!parsed.is_null()) parsedValues[rule.name] = std::move(parsed);
  }
  // The required PlayerId rule has passed by now, so both the field and its number are there to
  // dereference.
  if (endpoint.needsPlayer) result.playerId = *ParseInteger(*form.Find("playerId"));

  // Every form field but the secret key is stored, even one without a rule. Text kinds stay
  // strings: a duration of 12 is stored as "12".
  result.stored = nlohmann::json::object();
  for (const auto& [name, value] : form.All()) {
    if (name == kSecretKeyField) continue;
    const auto it = parsedValues.find(name);
    result.stored[name] = it != parsedValues.end() ? std::move(*it) : nlohmann::json(value);
  }
  return result;
}

// Empty or missing members are left out rather than written blank. A media_source "x" with
// campaign "c" and af_adset "s" gives refSource "x", refCampaign "c" and refAdGroup "s", with no
// refCreative.
nlohmann::ordered_json AttributionRefs(const nlohmann::json& conversionData) {
  // A member that is missing, not a string or empty counts as absent. The pointer reaches into
  // conversionData, so no copy is made.
  const auto text = [&](const char* member) -> const std::string* {
    const auto it = conversionData.find(member);
    if (it == conversionData.end() || !it->is_string() || it->get_ref<const std::string&>().empty()) return nullptr;
    return &it->get_ref<const std::string&>();
  };
  // Takes the first member that has text, so an empty adgroup gives way to af_adset.
  const auto firstOf = [&](std::initializer_list<const char*> members) -> const std::string* {
    for (const char* member : members)
      if (const std::string* value = text(member)) return value;
    return nullptr;
  };
  nlohmann::ordered_json refs = nlohmann::ordered_json::object();
  const std::string* status = text("af_status");
  const std::string* source = text("media_source");
  // A missing source counts as organic whatever the status says, which is also why `source` can be
  // dereferenced below when `organic` is false.
  const bool organic = source == nullptr || (status != nullptr && *status == "Organic");
  refs["refSource"] = organic ? std::string("Organic") : *source;
  if (organic) return refs;
  if (const std::string* campaign = text("campaign")) refs["refCampaign"] = *campaign;
  if (const std::string* adGroup = firstOf({"adgroup", "af_adset"})) refs["refAdGroup"] = *adGroup;
  if (const std::string* creative = firstOf({"creative", "af_ad"})) refs["refCreative"] = *creative;
  return refs;
}

// `kept` holds positions in the stored list, and the output follows their order: 0 and 2 of three
// entries leave the first and third. Positions must be distinct, because an entry is moved out
// when taken and a second take would yield null. One past the end makes at() throw. The moves
// touch only the local copy, so `stored` is unchanged.
std::string SessionDataWithEntries(const nlohmann::json& stored, const std::vector<std::size_t>& kept) {
  nlohmann::json fields = stored;
  nlohmann::json& list = fields["sessionData"]["impressionDataList"];
  nlohmann::json entries = nlohmann::json::array();
  for (const std::size_t index : kept) entries.push_back(std::move(list.at(index)));
  list = std::move(entries);
  return DumpJson(fields);
}

// Compact output on one line. Posted text may hold bytes that are not valid UTF-8; they are
// written as the replacement character, where the default handler would throw.
std::string DumpJson(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace tracker

namespace tracker {

// Same format for ordered JSON, whose members come out in the order they were added, as with the
// refs of AttributionRefs.
std::string DumpJson(const nlohmann::ordered_json& value) {
  return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace tracker
