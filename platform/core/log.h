#pragma once
// The engine log: one process-wide stream of info, warning, error and exception entries.
// Entries go to the console (stderr) unless muted, and to every live LogCapture.

#include <cstddef>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class LogType { Info, Warning, Error, Exception };

[[nodiscard]] std::string_view ToString(LogType type);

// The message of an exception in flight or caught: what() for std::exception, a note otherwise.
[[nodiscard]] std::string ExceptionText(std::exception_ptr error);

struct LogEntry {
  LogType type;
  std::string message;
};

class Log {
 public:
  static void Info(std::string_view message);
  static void Warning(std::string_view message);
  static void Error(std::string_view message);
  // An exception entry: the message is the exception's what(). Nothing is thrown.
  static void Exception(const std::exception& error);
  static void Exception(std::exception_ptr error);
  static void Write(LogType type, std::string_view message);

  // Console echo; on by default. Captures receive entries either way.
  static void SetConsoleEnabled(bool enabled);
  [[nodiscard]] static bool ConsoleEnabled();
};

// Records every entry written while it lives (nested captures all record). For tests and tools.
class LogCapture {
 public:
  explicit LogCapture(bool muteConsole = true);
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  [[nodiscard]] const std::vector<LogEntry>& Entries() const { return entries_; }
  [[nodiscard]] std::vector<std::string> Messages() const;
  [[nodiscard]] std::vector<std::string> Messages(LogType type) const;
  // Entries of the type whose message equals the text exactly.
  [[nodiscard]] std::size_t Count(LogType type, std::string_view message) const;
  // Entries whose message contains the text, of any type.
  [[nodiscard]] std::size_t CountContaining(std::string_view text) const;
  [[nodiscard]] bool Has(LogType type, std::string_view message) const { return Count(type, message) > 0; }
  void Clear() { entries_.clear(); }

 private:
  friend class Log;
  std::vector<LogEntry> entries_;
  bool previousConsole_;
};

}  // namespace engine
