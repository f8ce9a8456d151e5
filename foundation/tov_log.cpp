/*
 * Filters messages by level, builds one text line and hands it to the engine log. The public
 * methods compare DebugLevel with their own level first; what passes goes to ShowLog, which adds
 * the names and then checks the process-wide IsDebugModeOn. A message is printed only when both
 * gates let it through.
 */
#include "foundation/tov_log.h"

#include <stdexcept>

#include "platform/core/log.h"

namespace TovanLog {
namespace {

bool Passes(DebugLevels threshold, DebugLevels level) {
  return static_cast<std::int32_t>(threshold) <= static_cast<std::int32_t>(level);
}

}  // namespace

std::string TovLog::ComponentName() const {
  return _componentName.empty() ? std::string() : "[" + _componentName + "] ";
}

void TovLog::Debug(TovanUtils::StringArg log, TovanUtils::StringArg prefix) const {
  if (Passes(DebugLevel, DebugLevels::Debug)) ShowLog(log, DebugLevels::Debug, prefix);
}

void TovLog::Info(TovanUtils::StringArg log, TovanUtils::StringArg prefix) const {
  if (Passes(DebugLevel, DebugLevels::Info)) ShowLog(log, DebugLevels::Info, prefix);
}

void TovLog::Warning(TovanUtils::StringArg log, TovanUtils::StringArg prefix) const {
  if (Passes(DebugLevel, DebugLevels::Warning)) ShowLog(log, DebugLevels::Warning, prefix);
}

void TovLog::Error(TovanUtils::StringArg log, TovanUtils::StringArg prefix) const {
  if (Passes(DebugLevel, DebugLevels::Error)) ShowLog(log, DebugLevels::Error, prefix);
}

void TovLog::ShowLog(TovanUtils::StringArg log, DebugLevels debugLevel, TovanUtils::StringArg prefix) const {
  // Component "Ads", prefix "Init" and message "ok" give "[Ads] [Init]: ok"; with a null or empty
  // prefix the line is "[Ads] : ok".
  std::string line = ComponentName();
  if (!prefix.IsNullOrEmpty()) {
    line += '[';
    line += prefix.view();
    line += ']';
  }
  line += ": ";
  line += log.view();
  if (!IsDebugModeOn) return;
  switch (debugLevel) {
    // Debug text shares the warning severity, so the "[DEBUG] " mark tells the two apart.
    case DebugLevels::Debug: engine::Log::Warning("[DEBUG] " + line); break;
    case DebugLevels::Info: engine::Log::Info(line); break;
    case DebugLevels::Warning: engine::Log::Warning(line); break;
    case DebugLevels::Exception: engine::Log::Exception(std::runtime_error(line)); break;
    case DebugLevels::Error:
    case DebugLevels::Special: engine::Log::Error(line); break;
    default: break;
  }
}

}  // namespace TovanLog
