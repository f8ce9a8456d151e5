#pragma once
// The records of session reporting and their stored and sent JSON, whose members are single
// letters: ImpressionData (one network and format's impressions, merged), ImpressionDataContainer
// (the impressions collected since the last session entry), SentSessionData (one keyed session
// entry: seconds plus the container's text) and SentSessionDataContainer (the entries the server
// has not taken yet).
//
// Members are written in declaration order; an absent string member reads as empty (empty is how
// a null string is written), an absent list as empty. Parsing is strict about types: a stored or
// received text that is not the shape below is refused whole with the reason.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace TovanGM {

struct ImpressionData {
  std::string AdNetwork;        // "n": "NaN" for ads counted by format only
  std::string AdGroupType;      // "g"
  std::string AdUnitFormat;     // "f"
  std::int32_t WatchCount = 0;  // "c": impressions merged into this record
  float AdRevenue = 0;          // "r": summed as the ads wrapper passes it
  std::string MopubSdkVersion;  // "v"

  // The collection key: network and format, as n + "_" + f.
  [[nodiscard]] std::string Key() const { return AdNetwork + "_" + AdUnitFormat; }
  // Key() == other.Key(), without building either.
  [[nodiscard]] bool SameKey(const ImpressionData& other) const;
  friend bool operator==(const ImpressionData&, const ImpressionData&) = default;
};

struct ImpressionDataContainer {
  std::vector<ImpressionData> impressionDataList;
};

struct SentSessionData {
  std::string Key;              // "k": player id + "_" + Unix seconds
  std::int32_t Duration = 0;    // "d": whole seconds
  std::string ImpressionData;   // "i": an ImpressionDataContainer's text, or "{}"
  friend bool operator==(const SentSessionData&, const SentSessionData&) = default;
};

struct SentSessionDataContainer {
  std::vector<SentSessionData> SentImpressionDataList;  // "impressionDataList"
};

// The text of an empty container as stored: nothing collected, nothing pending.
inline constexpr const char* kEmptyJson = "{}";

// Appends one record's JSON object.
void AppendJson(std::string& out, const ImpressionData& data);
void AppendJson(std::string& out, const SentSessionData& data);
[[nodiscard]] std::string ToJson(const ImpressionDataContainer& container);
[[nodiscard]] std::string ToJson(const SentSessionDataContainer& container);

// "{}" and "" read as empty containers; anything else that is not a container gives nullopt and
// the reason in *error.
[[nodiscard]] std::optional<ImpressionDataContainer> ParseImpressionDataContainer(const std::string& text,
                                                                                  std::string* error = nullptr);
[[nodiscard]] std::optional<SentSessionDataContainer> ParseSentSessionDataContainer(const std::string& text,
                                                                                    std::string* error = nullptr);

}  // namespace TovanGM
