/*
 * Parses the JSON text of stats, turning too deeply nested or malformed input into a JSON null,
 * the same result as the text null.
 */
#include "game/string_stat.h"

#include "platform/core/json_depth.h"

namespace ZanStats {

nlohmann::json StringStat::ParseJson(std::string_view text) {
  if (engine::JsonNestingDepth(text) > engine::kMaxJsonDepth) return nullptr;
  nlohmann::json parsed = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (parsed.is_discarded()) return nullptr;
  return parsed;
}

}  // namespace ZanStats
