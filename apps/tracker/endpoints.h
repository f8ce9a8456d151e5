#pragma once
// The eleven tracking endpoints and the fields each one must carry.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "apps/tracker/form_fields.h"

namespace tracker {

enum class EndpointId {
  Initialize,
  UpdatePlayerProgress,
  UpdateSession,
  UpdateSessionData,
  UpdateSessionDataSuccess,
  Payment,
  UpdatePlayerAppsFlyerAttributes,
  UpdatePlayerPushAttributes,
  UpdatePlayerAbTestAttributes,
  UpdatePlayerAdvertiserId,
  Performance,
};

struct EndpointInfo {
  EndpointId id;
  const char* name;  // the path segment after "/tracker/"
  bool needsPlayer;  // carries "playerId" of a player made by initialize
};

[[nodiscard]] std::span<const EndpointInfo> AllEndpoints();
[[nodiscard]] const EndpointInfo* FindEndpoint(std::string_view name);
[[nodiscard]] const EndpointInfo& Info(EndpointId id);

// The authentication fields, checked before anything else and never stored (the secret).
inline constexpr std::string_view kSecretKeyField = "secretKey";
inline constexpr std::string_view kGameIdField = "gameId";

struct CheckedFields {
  std::string error;          // the request's refusal; empty when it is acceptable
  std::int64_t playerId = 0;  // for endpoints that carry one
  nlohmann::json stored;      // the fields as stored: all but the secret; JSON-valued ones parsed
  // Records of an accepted progress batch that were left out, each {"index": i, "error": "..."}
  // with i the record's place in the posted "progress"; empty for a clean batch and other endpoints.
  nlohmann::json rejected = nlohmann::json::array();
  std::string batchId;  // "batchId" of a progress batch; empty when the client sent none
};

// A progress batch is taken record by record: stored["progress"] keeps the well-formed records
// (possibly none) and `rejected` names the others, so one bad record costs only itself. Only a
// field that is missing, malformed, not JSON, nested too deeply or (for "progress") not an array
// refuses the request.
CheckedFields CheckFields(const EndpointInfo& endpoint, const FormFields& form);

// The "ref..." members of the attribution answer, read from the conversion data the client got from
// its attribution service:
//   refSource   "media_source"; "Organic" when af_status is "Organic" or there is no media source
//   refCampaign "campaign"                  (not for organic installs, nor when absent)
//   refAdGroup  "adgroup", else "af_adset"  (likewise)
//   refCreative "creative", else "af_ad"    (likewise)
// Only non-empty strings count; a member left out leaves the client's stored value as it is.
nlohmann::ordered_json AttributionRefs(const nlohmann::json& conversionData);

// JSON text of a value; never throws on text that is not UTF-8 (bad bytes become U+FFFD).
std::string DumpJson(const nlohmann::json& value);
std::string DumpJson(const nlohmann::ordered_json& value);

}  // namespace tracker
