#pragma once
// Text forms of JSON values and the culture-independent number texts the client sends and reads.
//
// The text of a value: strings as they are, whole numbers in decimal, other numbers in general
// form, true and false as "True" and "False", null as "", objects and arrays as compact JSON.
// Parsing accepts surrounding white space and a leading sign, nothing else around the number.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace TovanGM {

[[nodiscard]] std::string ValueText(const nlohmann::json& value);

// The text without the white space around it.
[[nodiscard]] std::string_view Trim(std::string_view text);

// General form: the shortest text that reads back as the same number; exponent form
// ("1E+21", "1E-05") outside 1e-5 to 1e15; "NaN", "Infinity", "-Infinity".
[[nodiscard]] std::string FormatGeneral(double value);
[[nodiscard]] std::string FormatGeneral(float value);

[[nodiscard]] std::optional<std::int32_t> TryParseInt32(std::string_view text);
[[nodiscard]] std::optional<std::int64_t> TryParseInt64(std::string_view text);
// Decimal or exponent form with '.' as the separator; out-of-range values are refused.
[[nodiscard]] std::optional<float> TryParseFloat(std::string_view text);
[[nodiscard]] std::optional<double> TryParseDouble(std::string_view text);
// "True" or "False" in any letter case.
[[nodiscard]] std::optional<bool> TryParseBool(std::string_view text);

// Appends the text as a JSON string, as the JSON library writes it (invalid UTF-8 replaced), but
// without building a value for plain printable ASCII.
void AppendJsonString(std::string& out, std::string_view text);

// Rounds to the nearest whole number, halves to the even one.
[[nodiscard]] double RoundHalfEven(double value);

}  // namespace TovanGM
