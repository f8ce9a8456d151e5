#pragma once
// LocaleEnvironment: sets the three locale variables the system language is read from (LC_ALL,
// LC_MESSAGES, LANG) for one test and puts the process environment back as it was when it goes.

#include <stdlib.h>

#include <optional>
#include <string>
#include <utility>

namespace testing_support {

class LocaleEnvironment {
 public:
  LocaleEnvironment() = default;
  LocaleEnvironment(const LocaleEnvironment&) = delete;
  LocaleEnvironment& operator=(const LocaleEnvironment&) = delete;
  ~LocaleEnvironment() {
    for (const auto& [name, value] : saved_) {
      if (value)
        ::setenv(name, value->c_str(), 1);
      else
        ::unsetenv(name);
    }
  }

  // nullptr unsets a variable.
  void Set(const char* all, const char* messages, const char* lang) {
    const char* values[] = {all, messages, lang};
    for (int i = 0; i < 3; ++i) {
      if (values[i] != nullptr)
        ::setenv(saved_[i].first, values[i], 1);
      else
        ::unsetenv(saved_[i].first);
    }
  }

 private:
  static std::optional<std::string> Read(const char* name) {
    const char* v = ::getenv(name);
    return v != nullptr ? std::optional<std::string>(v) : std::nullopt;
  }
  std::pair<const char*, std::optional<std::string>> saved_[3] = {
      {"LC_ALL", Read("LC_ALL")}, {"LC_MESSAGES", Read("LC_MESSAGES")}, {"LANG", Read("LANG")}};
};

}  // namespace testing_support
