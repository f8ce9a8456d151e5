#pragma once
// The eleven tracking endpoints and the fields each one must carry.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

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

// "ServerReturnCode" of a payment turned down (answered with status 200, as a checked request).
inline constexpr int kPaymentRefusedCode = 4;

struct CheckedFields {
  std::string error;          // the request's refusal; empty when it is acceptable
  std::int64_t playerId = 0;  // for endpoints that carry one
  nlohmann::json stored;      // the fields as stored: all but the secret; JSON-valued ones parsed
  // Records of an accepted progress batch (or entries of session data) that were left out, each
  // {"index": i, "error": "..."} with i the record's place in the posted "progress" (or
  // "impressionDataList"); empty for a clean batch and other endpoints.
  nlohmann::json rejected = nlohmann::json::array();
  std::string batchId;  // "batchId" of a progress batch; empty when the client sent none
  // The key "k" of each well-formed entry of a session data report, in order (a key may repeat).
  std::vector<std::string> entryKeys;
};

// The stored fields of a session data report holding only the entries at `kept` (indexes into
// stored["sessionData"]["impressionDataList"], ascending), as JSON text.
std::string SessionDataWithEntries(const nlohmann::json& stored, const std::vector<std::size_t>& kept);

// A progress batch is taken record by record: stored["progress"] keeps the well-formed records
// (possibly none) and `rejected` names the others, so one bad record costs only itself; session
// data likewise, entry by entry. Only a field that is missing, malformed, not JSON, nested too
// deeply or (for "progress") not an array (for "sessionData": not an object with an
// "impressionDataList" array) refuses the request.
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
