#pragma once
// TovCoroutine: the handle of one keyed routine. Its wrapper routine runs on the hidden worker,
// steps the caller's routine one wait at a time while the handle runs, then calls back and
// raises Finished.

#include <functional>
#include <memory>
#include <string>

#include "platform/core/event.h"
#include "platform/routine/routine.h"

namespace TovanCoroutine {

class TovCoroutine;
using TovCoroutinePtr = std::shared_ptr<TovCoroutine>;

class TovCoroutine : public std::enable_shared_from_this<TovCoroutine> {
 public:
  TovCoroutine(std::string key, engine::Routine iEnumerator, std::function<void(bool)> callback = {})
      : Callback(std::move(callback)), Key(std::move(key)), _iEnumerator(std::move(iEnumerator)) {}

  // Raised by the wrapper when it ends: the handle, and whether it was stopped.
  engine::Event<const TovCoroutinePtr&, bool> Finished;
  // The caller's onFinished: true when stopped, false when the routine completed.
  std::function<void(bool)> Callback;
  std::string Key;

  // Marks the handle running and starts the wrapper on the worker; its first step runs at once.
  // False, the handle left not running, when there is no world for the worker.
  bool Start();
  // Marks it stopped; the wrapper ends at its next resumption. The registry is not touched.
  void Stop() {
    _running = false;
    _stopped = true;
  }
  [[nodiscard]] bool Running() const { return _running; }

 private:
  friend class CoroutineController;
  static engine::Routine CallWrapper(TovCoroutinePtr self);

  engine::Routine _iEnumerator;
  bool _running = false;
  bool _stopped = false;
  engine::ScopedSubscription _controllerSubscription;  // the controller's OnCoroutineFinished
};

}  // namespace TovanCoroutine
