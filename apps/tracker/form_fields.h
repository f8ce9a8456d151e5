#pragma once
// The fields of one x-www-form-urlencoded body, decoded; a name may appear only once.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tracker {

class FormFields {
 public:
  // nullopt and a reason for a body that is not a well-formed form.
  static std::optional<FormFields> Parse(std::string_view body, std::string& error);

  // Null when the field is absent.
  [[nodiscard]] const std::string* Find(std::string_view name) const;
  [[nodiscard]] const std::vector<std::pair<std::string, std::string>>& All() const { return fields_; }

 private:
  std::vector<std::pair<std::string, std::string>> fields_;  // in body order
};

// Whole-text readers: no blanks, no plus sign, no leading zeros beyond a lone 0, nothing after.
std::optional<std::int64_t> ParseInteger(std::string_view text);
bool IsDecimal(std::string_view text);
// A client's name for one batch of reports: 1..64 characters of A-Z, a-z, 0-9, '_' and '-', so it
// is safe in logs and paths as it stands.
bool IsBatchId(std::string_view text);

}  // namespace tracker
