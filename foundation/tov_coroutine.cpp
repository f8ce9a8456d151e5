#include "foundation/tov_coroutine.h"

#include <exception>
#include <stdexcept>

#include "foundation/coroutine_worker.h"
#include "platform/core/log.h"
#include "platform/routine/scheduler.h"

namespace TovanCoroutine {

void TovCoroutine::Start() {
  _running = true;
  CoroutineWorker* worker = CoroutineWorker::Instance();
  if (worker == nullptr) return;  // the worker said why
  engine::StartRoutine(*worker, CallWrapper(shared_from_this()));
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
        std::string what = "an exception of a type that is not std::exception";
        try {
          throw;
        } catch (const std::exception& e) {
          what = e.what();
        } catch (...) {
        }
        const engine::ProcedureName name = engine::ParseProcedureSignature(signature);
        engine::Log::Write(engine::LogType::Exception,
                           "Routine " + name.scope + "::" + name.procedure + " threw: " + what);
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
