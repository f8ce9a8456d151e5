#pragma once
// TovLog: the per-component logger of the SDK. A line reads
//   "[" + component + "] " + optional "[" + prefix + "]" + ": " + message
// and goes to the engine log with a severity chosen by its level. Nothing is printed at all
// while the process-wide IsDebugModeOn is off, which it is until a host turns it on.

#include <string>

#include "foundation/debug_levels.h"
#include "foundation/string_arg.h"

namespace TovanLog {

class TovLog {
 public:
  // Master switch for every logger of the process. Starts off.
  static inline bool IsDebugModeOn = false;

  TovLog(TovanUtils::StringArg componentName, DebugLevels debugLevel)
      : DebugLevel(debugLevel), _componentName(componentName.str()) {}

  // The decorated name, "[name] ", or "" for an empty name.
  [[nodiscard]] std::string ComponentName() const;
  // Stores the bare name.
  void SetComponentName(TovanUtils::StringArg name) { _componentName = name.str(); }

  void Debug(TovanUtils::StringArg log, TovanUtils::StringArg prefix = "") const;
  void Info(TovanUtils::StringArg log, TovanUtils::StringArg prefix = "") const;
  void Warning(TovanUtils::StringArg log, TovanUtils::StringArg prefix = "") const;
  void Error(TovanUtils::StringArg log, TovanUtils::StringArg prefix = "") const;

  // A message of level L is printed only when DebugLevel <= L.
  DebugLevels DebugLevel;

 private:
  friend struct TovLogProbe;  // tests reach the levels no public method writes
  void ShowLog(TovanUtils::StringArg log, DebugLevels debugLevel, TovanUtils::StringArg prefix) const;

  std::string _componentName;
};

}  // namespace TovanLog
