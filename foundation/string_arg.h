#pragma once
// StringArg: a text argument that may be null. SDK calls take texts that callers sometimes leave
// out or pass as a null C string; both read as the empty text here, and IsNull tells them apart
// where that matters.

#include <string>
#include <string_view>

namespace TovanUtils {

class StringArg {
 public:
  StringArg() = default;                                                           // null
  StringArg(std::nullptr_t) {}                                                     // NOLINT
  StringArg(const char* text) : view_(text != nullptr ? text : ""), null_(text == nullptr) {}  // NOLINT
  StringArg(std::string_view text) : view_(text), null_(false) {}                 // NOLINT
  StringArg(const std::string& text) : view_(text), null_(false) {}               // NOLINT

  [[nodiscard]] std::string_view view() const { return view_; }
  [[nodiscard]] std::string str() const { return std::string(view_); }
  [[nodiscard]] bool IsNull() const { return null_; }
  [[nodiscard]] bool IsNullOrEmpty() const { return view_.empty(); }

 private:
  std::string_view view_;
  bool null_ = true;
};

}  // namespace TovanUtils
