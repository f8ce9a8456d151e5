/*
 * Sends log entries to stderr and to the registered captures through one shared, mutex-guarded
 * state. The severity helpers and both exception overloads funnel into Log::Write, which prints
 * and then copies the entry into the live captures. A LogCapture joins that state in its
 * constructor and leaves it in its destructor, putting back the console flag it found, so nested
 * captures should end in reverse order of creation.
 */
#include "platform/core/log.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

namespace engine {
namespace {

struct LogState {
  std::mutex mutex;
  bool console = true;
  // Non-owning: a capture adds its own address and removes it before it dies.
  std::vector<LogCapture*> captures;
};

// Built on first call, so logging works even from another file's static initialiser.
LogState& State() {
  static LogState state;
  return state;
}

}  // namespace

std::string_view ToString(LogType type) {
  switch (type) {
    case LogType::Info: return "Info";
    case LogType::Warning: return "Warning";
    case LogType::Error: return "Error";
    case LogType::Exception: return "Exception";
  }
  return "Unknown";
}

void Log::Info(std::string_view message) { Write(LogType::Info, message); }
void Log::Warning(std::string_view message) { Write(LogType::Warning, message); }
void Log::Error(std::string_view message) { Write(LogType::Error, message); }
void Log::Exception(const std::exception& error) { Write(LogType::Exception, error.what()); }

// Rethrowing is the way to reach the object behind an exception_ptr; both handlers catch it here,
// so it does not escape to the caller.
std::string ExceptionText(std::exception_ptr error) {
  if (!error) return "unknown exception";
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "an exception of a type that is not std::exception";
  }
}

void Log::Exception(std::exception_ptr error) { Write(LogType::Exception, ExceptionText(error)); }

void Log::Write(LogType type, std::string_view message) {
  LogState& state = State();
  // Held for the print and the captures together, so both see entries in the same order. The mutex
  // is not recursive: nothing below may log.
  std::lock_guard lock(state.mutex);
  if (state.console) {
    switch (type) {
      // A string_view need not end in a null, so the length is passed as the precision. Info
      // prints bare; other types get a prefix, as in "Warning: text".
      case LogType::Info: std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data()); break;
      default:
        std::fprintf(stderr, "%s: %.*s\n", std::string(ToString(type)).c_str(), static_cast<int>(message.size()),
                     message.data());
        break;
    }
  }
  for (LogCapture* capture : state.captures) capture->entries_.push_back(LogEntry{type, std::string(message)});
}

void Log::SetConsoleEnabled(bool enabled) {
  std::lock_guard lock(State().mutex);
  State().console = enabled;
}

bool Log::ConsoleEnabled() {
  std::lock_guard lock(State().mutex);
  return State().console;
}

LogCapture::LogCapture(bool muteConsole) {
  LogState& state = State();
  std::lock_guard lock(state.mutex);
  // Saved before muting, so the destructor restores what was set before this capture.
  previousConsole_ = state.console;
  if (muteConsole) state.console = false;
  state.captures.push_back(this);
}

LogCapture::~LogCapture() {
  LogState& state = State();
  std::lock_guard lock(state.mutex);
  // Done under the lock, so no Write can still be using this capture once it is gone.
  state.captures.erase(std::remove(state.captures.begin(), state.captures.end(), this), state.captures.end());
  state.console = previousConsole_;
}

std::vector<std::string> LogCapture::Messages() const {
  std::vector<std::string> out;
  for (const auto& e : entries_) out.push_back(e.message);
  return out;
}

std::vector<std::string> LogCapture::Messages(LogType type) const {
  std::vector<std::string> out;
  for (const auto& e : entries_)
    if (e.type == type) out.push_back(e.message);
  return out;
}

std::size_t LogCapture::Count(LogType type, std::string_view message) const {
  return static_cast<std::size_t>(std::count_if(
      entries_.begin(), entries_.end(), [&](const LogEntry& e) { return e.type == type && e.message == message; }));
}

std::size_t LogCapture::CountContaining(std::string_view text) const {
  return static_cast<std::size_t>(std::count_if(entries_.begin(), entries_.end(), [&](const LogEntry& e) {
    return e.message.find(text) != std::string::npos;
  }));
}

}  // namespace engine
