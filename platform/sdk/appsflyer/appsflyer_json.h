#pragma once
// The SDK's JSON helpers: a callback's text to a map and a map back to text. The map keeps the
// members in the order the text had them, so stored data reads as the service wrote it.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace appsflyer {

using Dictionary = nlohmann::ordered_json;  // always an object

struct DictionaryResult {
  std::optional<Dictionary> dictionary;
  std::string error;  // why there is none: not JSON, not an object, nested too deep
};

// Never throws: text from the service is outside input.
[[nodiscard]] DictionaryResult CallbackStringToDictionary(std::string_view text);
// Compact JSON; text that is not valid UTF-8 is replaced rather than thrown on.
[[nodiscard]] std::string DictionaryToJson(const Dictionary& dictionary);

}  // namespace appsflyer
