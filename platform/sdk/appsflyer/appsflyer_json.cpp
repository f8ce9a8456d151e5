/*
 * Converts between callback text and JSON objects, with bad input reported as an error string that
 * the caller can log or show.
 */
#include "platform/sdk/appsflyer/appsflyer_json.h"

#include "platform/core/json_depth.h"

namespace appsflyer {

DictionaryResult CallbackStringToDictionary(std::string_view text) {
  DictionaryResult result;
  // Depth is tested on the raw text, before the parser builds any nested values from it.
  if (!engine::JsonDepthWithin(text)) {
    result.error = "nested deeper than " + std::to_string(engine::kMaxJsonDepth) + " levels";
    return result;
  }
  Dictionary parsed = Dictionary::parse(text, nullptr, /*allow_exceptions=*/false);
  if (parsed.is_discarded()) {
    result.error = "not JSON";
    return result;
  }
  if (!parsed.is_object()) {
    result.error = "not a JSON object";
    return result;
  }
  result.dictionary = std::move(parsed);
  return result;
}

std::string DictionaryToJson(const Dictionary& dictionary) {
  return dictionary.dump(-1, ' ', false, Dictionary::error_handler_t::replace);
}

}  // namespace appsflyer
