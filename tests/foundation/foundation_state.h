#pragma once
// The foundation's process-wide state put back as at process start: the routine registry and its
// events, the connection monitor, the loggers' master switch. ctest runs each case in a process
// of its own; fixtures call this on the way in and out so that a whole-binary run is as clean.
// A routine worker still alive stops keeping its list of keys, so call it while the fixture's
// world is new or about to go.

#include "foundation/coroutine_controller.h"
#include "foundation/internet_connection_controller.h"
#include "foundation/tov_log.h"

namespace testing_support {

inline void ResetFoundationState() {
  TovanCoroutine::CoroutineController::ResetForTesting();
  TovanUtils::InternetConnectionController::ResetForTesting();
  TovanLog::TovLog::IsDebugModeOn = false;
}

}  // namespace testing_support
