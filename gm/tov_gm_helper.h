#pragma once
// TovGmHelper: reads a tracking server answer.

#include <string_view>

#include <nlohmann/json.hpp>

namespace TovanGM {

// An answer of the tracking server: a JSON object, member name to value.
using GmDictionary = nlohmann::json;

class TovGmHelper {
 public:
  // True only when the text is a JSON object whose "ServerReturnCode", read as text, is the
  // integer 0. `result` is the parsed object whenever the text was one, else null. Text nested
  // deeper than engine::kMaxJsonDepth counts as unparsable (it is not parsed at all).
  static bool GetServerResult(std::string_view responseText, GmDictionary& result);

  // The longest part of an answer that goes into a log line; longer answers are cut there and
  // their full length is named.
  static constexpr std::size_t kMaxLoggedAnswer = 2048;
  [[nodiscard]] static std::string LoggedAnswer(std::string_view responseText);
};

}  // namespace TovanGM
