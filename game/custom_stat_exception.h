#pragma once
// The statistics store's two errors. Both are programming errors in the game (a stat read as the
// wrong type, a bound asked of a stat that has none), not outside input: stored values the store
// cannot use are logged and skipped instead (see PlayerStats).

#include <stdexcept>
#include <string>
#include <typeinfo>
#include <utility>

namespace ZanStats {

// A stat was read or written as a type other than its own. A std::bad_cast, so code that catches
// failed casts in general catches it too, with a message that names both types.
class InvalidCastException : public std::bad_cast {
 public:
  explicit InvalidCastException(std::string message) : message_(std::move(message)) {}
  [[nodiscard]] const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
};

// GetMin/GetMax asked of a stat whose value is not a number.
class CustomStatException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace ZanStats
