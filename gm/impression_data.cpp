/*
 * Writes the reporting records as JSON text and reads them back. Writing appends straight to a
 * string, while reading parses a whole tree and runs each list item through a record reader. Those
 * readers signal a bad member by throwing Refusal, which ParseList catches and turns into nullopt
 * plus a reason, so no Refusal leaves the two public parse functions. Both containers use the same
 * list name in JSON, "impressionDataList", though their C++ members differ.
 */
#include "gm/impression_data.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>

#include <nlohmann/json.hpp>

#include "gm/value_text.h"
#include "platform/core/json_depth.h"

namespace TovanGM {
namespace {

using Json = nlohmann::json;

// The longest value, -2147483648, takes 11 characters, so the buffer always suffices. No
// terminator is written; the returned end pointer marks the length.
void AppendInt(std::string& out, std::int32_t value) {
  char digits[16];
  out.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

void AppendFloat(std::string& out, float value) {
  // A revenue that is no number has no JSON form; it counts as none.
  out += std::isfinite(value) ? FormatGeneral(value) : std::string("0");
}

// A member's reading failed: why, naming the member and the record's place in the list.
struct Refusal {
  std::string reason;
};

// Absent and null both read as empty; any other type that is not a string is refused.
std::string ReadString(const Json& object, const char* member) {
  const auto it = object.find(member);
  if (it == object.end() || it->is_null()) return {};
  if (!it->is_string()) throw Refusal{std::string("\"") + member + "\" is not a string"};
  return it->get<std::string>();
}

// Absent reads as 0, but a present null is refused, unlike in ReadString. The unsigned case comes
// first because is_number_integer is also true for unsigned values. A number written as 3.0 is a
// float to the library and is refused.
std::int32_t ReadInt32(const Json& object, const char* member) {
  const auto it = object.find(member);
  if (it == object.end()) return 0;
  if (it->is_number_unsigned()) {
    const auto v = it->get<std::uint64_t>();
    if (v <= static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) return static_cast<std::int32_t>(v);
  } else if (it->is_number_integer()) {
    const auto v = it->get<std::int64_t>();
    if (v >= std::numeric_limits<std::int32_t>::min() && v <= std::numeric_limits<std::int32_t>::max())
      return static_cast<std::int32_t>(v);
  }
  throw Refusal{std::string("\"") + member + "\" is not a 32-bit whole number"};
}

float ReadFloat(const Json& object, const char* member) {
  const auto it = object.find(member);
  if (it == object.end()) return 0;
  if (it->is_number()) {
    const double v = it->get<double>();
    // The range is checked while the value is still a double, since converting one beyond float's
    // range is undefined. 1e39 is refused, for example.
    if (std::isfinite(v) && std::fabs(v) <= std::numeric_limits<float>::max()) return static_cast<float>(v);
  }
  throw Refusal{std::string("\"") + member + "\" is not a 32-bit number"};
}

// The list of a container's text, or the reason it is none. "" and "{}" hold an empty list.
template <class Record, class ReadRecord>
std::optional<std::vector<Record>> ParseList(const std::string& text, ReadRecord readRecord, std::string* error) {
  const auto refuse = [error](std::string reason) -> std::optional<std::vector<Record>> {
    if (error != nullptr) *error = std::move(reason);
    return std::nullopt;
  };
  if (Trim(text).empty()) return std::vector<Record>{};
  // Depth is measured on the raw text, before any tree is built from it.
  if (!engine::JsonDepthWithin(text))
    return refuse("nested deeper than " + std::to_string(engine::kMaxJsonDepth) + " levels");
  // With exceptions off, malformed text comes back as a discarded value, which the next line
  // tests.
  const Json root = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (root.is_discarded()) return refuse("not JSON");
  if (!root.is_object()) return refuse("not a JSON object");
  std::vector<Record> records;
  const auto list = root.find("impressionDataList");
  if (list == root.end() || list->is_null()) return records;
  if (!list->is_array()) return refuse("\"impressionDataList\" is not a list");
  records.reserve(list->size());
  for (std::size_t i = 0; i < list->size(); ++i) {
    const Json& item = (*list)[i];
    if (!item.is_object()) return refuse("record " + std::to_string(i) + " is not an object");
    // One bad record refuses the whole list, and those already read are dropped. Places count from
    // 0, so a bad third record gives: record 2: "c" is not a 32-bit whole number.
    try {
      records.push_back(readRecord(item));
    } catch (const Refusal& refusal) {
      return refuse("record " + std::to_string(i) + ": " + refusal.reason);
    }
  }
  return records;
}

// The record type picks the AppendJson overload. An empty list gives {"impressionDataList":[]}
// rather than kEmptyJson; ParseList reads both as empty.
template <class Record>
std::string ContainerJson(const std::vector<Record>& records) {
  std::string out = "{\"impressionDataList\":[";
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (i > 0) out.push_back(',');
    AppendJson(out, records[i]);
  }
  out += "]}";
  return out;
}

}  // namespace

// Each key adds one "_", so unequal length sums mean unequal keys. With networks of equal length
// the "_" falls in the same place and the parts can be compared directly. Otherwise the keys may
// still match: "a" with "b_c" and "a_b" with "c" both give "a_b_c", so only then are the texts
// built.
bool ImpressionData::SameKey(const ImpressionData& other) const {
  if (AdNetwork.size() + AdUnitFormat.size() != other.AdNetwork.size() + other.AdUnitFormat.size()) return false;
  if (AdNetwork.size() == other.AdNetwork.size()) return AdNetwork == other.AdNetwork && AdUnitFormat == other.AdUnitFormat;
  return Key() == other.Key();  // the "_" of one falls elsewhere in the other's text
}

// Written by hand to hold the declaration order; nlohmann's default object would sort the members
// by name.
void AppendJson(std::string& out, const ImpressionData& data) {
  out += "{\"n\":";
  AppendJsonString(out, data.AdNetwork);
  out += ",\"g\":";
  AppendJsonString(out, data.AdGroupType);
  out += ",\"f\":";
  AppendJsonString(out, data.AdUnitFormat);
  out += ",\"c\":";
  AppendInt(out, data.WatchCount);
  out += ",\"r\":";
  AppendFloat(out, data.AdRevenue);
  out += ",\"v\":";
  AppendJsonString(out, data.MopubSdkVersion);
  out.push_back('}');
}

void AppendJson(std::string& out, const SentSessionData& data) {
  out += "{\"k\":";
  AppendJsonString(out, data.Key);
  out += ",\"d\":";
  AppendInt(out, data.Duration);
  out += ",\"i\":";
  // The container's text goes in as an escaped JSON string, not as a nested object, so a reader
  // has to parse it a second time.
  AppendJsonString(out, data.ImpressionData);
  out.push_back('}');
}

std::string ToJson(const ImpressionDataContainer& container) { return ContainerJson(container.impressionDataList); }

std::string ToJson(const SentSessionDataContainer& container) {
  return ContainerJson(container.SentImpressionDataList);
}

std::optional<ImpressionDataContainer> ParseImpressionDataContainer(const std::string& text, std::string* error) {
  auto list = ParseList<ImpressionData>(
      text,
      [](const Json& item) {
        ImpressionData data;
        data.AdNetwork = ReadString(item, "n");
        data.AdGroupType = ReadString(item, "g");
        data.AdUnitFormat = ReadString(item, "f");
        data.WatchCount = ReadInt32(item, "c");
        data.AdRevenue = ReadFloat(item, "r");
        data.MopubSdkVersion = ReadString(item, "v");
        return data;
      },
      error);
  if (!list) return std::nullopt;
  return ImpressionDataContainer{std::move(*list)};
}

std::optional<SentSessionDataContainer> ParseSentSessionDataContainer(const std::string& text, std::string* error) {
  auto list = ParseList<SentSessionData>(
      text,
      [](const Json& item) {
        SentSessionData data;
        data.Key = ReadString(item, "k");
        data.Duration = ReadInt32(item, "d");
        data.ImpressionData = ReadString(item, "i");
        return data;
      },
      error);
  if (!list) return std::nullopt;
  return SentSessionDataContainer{std::move(*list)};
}

}  // namespace TovanGM
