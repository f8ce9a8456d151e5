/*
 * Decides whether a tracking server answer reports success, and shortens answers for log lines.
 * GetServerResult checks depth, then syntax, then the return code, and logs the reason for each
 * refusal.
 */
#include "gm/tov_gm_helper.h"

#include <string>

#include "foundation/tov_log.h"
#include "gm/value_text.h"
#include "platform/core/json_depth.h"

namespace TovanGM {
namespace {

const TovanLog::TovLog& Log() {
  static const TovanLog::TovLog log("TovGmHelper", TovanLog::DebugLevels::Debug);
  return log;
}

}  // namespace

// Counts bytes: a 5000-byte answer becomes its first 2048 bytes followed by "... (5000 bytes)".
std::string TovGmHelper::LoggedAnswer(std::string_view responseText) {
  if (responseText.size() <= kMaxLoggedAnswer) return std::string(responseText);
  return std::string(responseText.substr(0, kMaxLoggedAnswer)) + "... (" + std::to_string(responseText.size()) +
         " bytes)";
}

bool TovGmHelper::GetServerResult(std::string_view responseText, GmDictionary& result) {
  // Deep nesting is refused before the parse: copying or printing it later would overflow the stack.
  if (!engine::JsonDepthWithin(responseText)) {
    result = nullptr;
    Log().Error("Response nests deeper than " + std::to_string(engine::kMaxJsonDepth) + " levels; it is not read",
                "GetServerResult");
    Log().Error("Response CAN NOT be parsed: " + LoggedAnswer(responseText), "GetServerResult");
    return false;
  }
  GmDictionary parsed = nlohmann::json::parse(responseText, nullptr, /*allow_exceptions=*/false);
  if (parsed.is_discarded() || !parsed.is_object()) {
    result = nullptr;
    Log().Error("Response CAN NOT be parsed: " + LoggedAnswer(responseText), "GetServerResult");
    return false;
  }
  // Handed over before the code is checked, so after a server error the caller gets false but can
  // still read the answer's other members.
  result = std::move(parsed);
  const auto it = result.find("ServerReturnCode");
  if (it == result.end()) {
    Log().Error("Server Error! ServerReturnCode: -1", "GetServerResult");
    return false;
  }
  const std::string raw = ValueText(*it);
  // An unreadable code is logged as 0, so the has_value() test below is what keeps it from passing
  // as success.
  const std::int32_t code = TryParseInt32(raw).value_or(0);
  if (TryParseInt32(raw).has_value() && code == 0) return true;
  Log().Error("Server Error! ServerReturnCode: " + std::to_string(code) + " result[\"ServerReturnCode\"] = " +
                  TovGmHelper::LoggedAnswer(raw),
              "GetServerResult");
  return false;
}

}  // namespace TovanGM
