#include "foundation/tov_coroutine.h"

#include <exception>

#include "foundation/coroutine_worker.h"
#include "platform/routine/scheduler.h"

namespace TovanCoroutine {

bool TovCoroutine::Start() {
  CoroutineWorker* worker = CoroutineWorker::Instance();
  if (worker == nullptr) return false;  // the worker said why
  _running = true;
  engine::StartRoutine(*worker, CallWrapper(shared_from_this()));
  return true;
}

engine::Routine TovCoroutine::CallWrapper(TovCoroutinePtr self) {
  // A keyed routine's own first step comes one frame after the start.
  co_yield nullptr;
  engine::Routine& routine = self->_iEnumerator;
  while (self->_running) {
    bool advanced = false;
    if (routine) {
      const char* signature = routine.Signature();  // the routine is gone once it has thrown
      try {
        advanced = routine.MoveNext();
      } catch (...) {
        // A routine that throws has ended: written to the log, then finished like one that
        // returned, so that its key is freed.
        engine::LogRoutineException(signature, std::current_exception());
      }
    }
    if (!advanced) {
      self->_running = false;
    } else {
      co_yield std::move(routine.Current());
    }
  }
  if (self->Callback) self->Callback(self->_stopped);
  self->Finished.Invoke(self, self->_stopped);
}

}  // namespace TovanCoroutine
