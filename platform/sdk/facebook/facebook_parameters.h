#pragma once
// The parameters of an app event: string keys, values of a few plain kinds. A value that is an
// enumeration keeps its name and number, so the transport decides how to write it (the stand-in
// writes the name).

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <variant>

namespace facebook {

struct EnumValue {
  std::string name;
  int value = 0;
  friend bool operator==(const EnumValue&, const EnumValue&) = default;
};

class ParameterValue {
 public:
  using Storage = std::variant<std::string, std::int64_t, double, bool, EnumValue>;

  // One constructor per kind, so a literal never picks a kind by an implicit conversion
  // (a "text" as a bool, say).
  ParameterValue(std::string text) : value_(std::move(text)) {}
  ParameterValue(const char* text) : value_(std::string(text)) {}
  ParameterValue(int number) : value_(static_cast<std::int64_t>(number)) {}
  ParameterValue(std::int64_t number) : value_(number) {}
  ParameterValue(double number) : value_(number) {}
  ParameterValue(float number) : value_(static_cast<double>(number)) {}
  ParameterValue(bool flag) : value_(flag) {}
  ParameterValue(EnumValue enumeration) : value_(std::move(enumeration)) {}

  [[nodiscard]] const Storage& value() const { return value_; }
  friend bool operator==(const ParameterValue&, const ParameterValue&) = default;

 private:
  Storage value_;
};

using Parameters = std::map<std::string, ParameterValue, std::less<>>;

}  // namespace facebook
