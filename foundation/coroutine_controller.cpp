/*
 * Keeps a process-wide map from key to handle and moves routines through it. A keyed start settles
 * the key, refuses or frees a taken one, then builds a handle, starts it, stores it and raises
 * CoroutineStarted. OnCoroutineFinished takes out a routine that ran out, StopCoroutine one that
 * is stopped, and both raise CoroutineFinished after the erase. The DoAfter methods wrap an action
 * in a small waiting routine, which without a key goes straight to the worker with no entry and no
 * events.
 */
#include "foundation/coroutine_controller.h"

#include "foundation/coroutine_worker.h"
#include "platform/core/world.h"
#include "platform/routine/scheduler.h"

namespace TovanCoroutine {

std::map<std::string, TovCoroutinePtr>& CoroutineController::Coroutines() {
  static std::map<std::string, TovCoroutinePtr> coroutines;
  return coroutines;
}

TovanLog::TovLog& CoroutineController::Log() {
  static TovanLog::TovLog log("CoroutineController", TovanLog::DebugLevels::Warning);
  return log;
}

// Scope and procedure are joined without a separator: scope "Shop" and procedure "Open" give
// "ShopOpen". Arguments play no part, so two calls of one procedure share a key.
std::string CoroutineController::GenerateKey(const engine::Routine& iEnumerator) {
  if (!iEnumerator) return "";
  const engine::ProcedureName& name = iEnumerator.Name();
  if (name.scope.empty()) return "";
  return name.scope + name.procedure;
}

void CoroutineController::StartCoroutine(engine::Routine iEnumerator, bool overrideIfExists,
                                         std::function<void(bool)> onFinished) {
  StartCoroutine(std::move(iEnumerator), Key(), overrideIfExists, std::move(onFinished));
}

void CoroutineController::StartCoroutine(engine::Routine iEnumerator, const Key& key, bool overrideIfExists,
                                         std::function<void(bool)> onFinished) {
  // Read before the routine is moved away below. An empty derived key is looked up and stored like
  // any other, so routines without a class share one slot.
  const std::string resolved = key ? *key : GenerateKey(iEnumerator);
  if (Coroutines().count(resolved) != 0) {
    if (!overrideIfExists) {
      Log().Error("Coroutine ALREADY exists! Key: " + resolved +
                      "\nHint: You can override it or if you want multiple instances then give this coroutine a key!");
      return;
    }
    Log().Info("Coroutine already exists! It will be OVERRIDEN! Key: " + resolved);
    // Stopping first raises CoroutineFinished for the old handle before CoroutineStarted for the
    // new one, so subscribers that track keys stay in step.
    StopCoroutine(resolved);
  }
  StartCoroutineRegistered(std::move(iEnumerator), resolved, std::move(onFinished));
}

void CoroutineController::StartCoroutineRegistered(engine::Routine iEnumerator, const std::string& key,
                                                   std::function<void(bool)> onFinished) {
  Log().Debug("Coroutine will be started. Key: " + key);
  auto handle = std::make_shared<TovCoroutine>(key, std::move(iEnumerator), std::move(onFinished));
  handle->_controllerSubscription = handle->Finished.Connect(&CoroutineController::OnCoroutineFinished);
  if (!handle->Start()) {
    // Nothing would ever step it: registered, it would hold its key as running for good. The
    // handle, and the controller's subscription with it, ends here.
    Log().Error("Coroutine can NOT be started without a world! Key: " + key);
    return;
  }
  // Stored before the event, so a CoroutineStarted subscriber already finds the key in the
  // registry.
  Coroutines()[key] = handle;
  CoroutineStarted.Invoke(handle);
}

void CoroutineController::RegisterReplacing(engine::Routine iEnumerator, const std::string& key) {
  // The registry keeps one handle per key, so a routine already under the key is stopped first,
  // as an override would.
  if (Coroutines().count(key) != 0) StopCoroutine(key);
  StartCoroutineRegistered(std::move(iEnumerator), key, {});
}

// Unregisters only a routine that ran out. For a stop, StopCoroutine does the erase and raises the
// event itself; doing it here too would report the end twice.
void CoroutineController::OnCoroutineFinished(const TovCoroutinePtr& handle, bool isStopped) {
  handle->_controllerSubscription.Reset();
  if (isStopped) return;  // the stop already unregistered it and raised the event
  auto& registry = Coroutines();
  const auto it = registry.find(handle->Key);
  if (it == registry.end()) {
    Log().Error("Coroutine does NOT exist! Key: " + handle->Key);
    return;
  }
  const TovCoroutinePtr keep = handle;  // the registry may hold the last other reference
  // Erased before the event, so a subscriber can start a new routine under the same key.
  registry.erase(it);
  CoroutineFinished.Invoke(keep, false);
}

void CoroutineController::StopCoroutine(const std::string& key) {
  auto& registry = Coroutines();
  const auto it = registry.find(key);
  if (it == registry.end()) {
    Log().Error("Coroutine does NOT exist! Key: " + key);
    return;
  }
  const TovCoroutinePtr handle = it->second;
  handle->Stop();
  registry.erase(it);
  CoroutineFinished.Invoke(handle, true);
  Log().Debug("Coroutine is STOPPED! Key: " + key);
}

// Matches by procedure, not by object: a fresh routine of the same procedure stops the one
// registered. A routine started under a different, explicit key is not found this way.
void CoroutineController::StopCoroutine(const engine::Routine& iEnumerator) {
  if (!iEnumerator) return;
  StopCoroutine(GenerateKey(iEnumerator));
}

bool CoroutineController::IsCoroutineRunning(const std::string& key) {
  const auto& registry = Coroutines();
  const auto it = registry.find(key);
  return it != registry.end() && it->second->Running();
}

bool CoroutineController::IsCoroutineRunning(const engine::Routine& iEnumerator) {
  return IsCoroutineRunning(GenerateKey(iEnumerator));
}

void CoroutineController::StartUnregistered(engine::Routine routine) {
  if (CoroutineWorker* worker = CoroutineWorker::Instance()) engine::StartRoutine(*worker, std::move(routine));
}

void CoroutineController::DoAfterGivenTime(float time, std::function<void()> actionToInvoke, const Key& key,
                                           bool overrideIfExists, bool ignoreTimeScale) {
  // Checked now because Wait and WaitInRealtime call the action unguarded, and calling an empty
  // std::function throws.
  if (!actionToInvoke) {
    Log().Error("No action to invoke was given; nothing is scheduled", "DoAfterGivenTime");
    return;
  }
  engine::Routine routine =
      ignoreTimeScale ? WaitInRealtime(time, std::move(actionToInvoke)) : Wait(time, std::move(actionToInvoke));
  if (!key) {
    StartUnregistered(std::move(routine));
    return;
  }
  // Unlike in the other two DoAfter methods, a taken key is refused here unless overrideIfExists
  // is set; after a refusal the action never runs.
  StartCoroutine(std::move(routine), key, overrideIfExists, {});
}

void CoroutineController::DoAfterFixedUpdate(std::function<void()> actionToInvoke, const Key& key,
                                             bool ignoreTimeScale) {
  if (!actionToInvoke) {
    Log().Error("No action to invoke was given; nothing is scheduled", "DoAfterFixedUpdate");
    return;
  }
  // The delay is one step length, not a hook into the fixed update: with a step of 0.02 the action
  // is due 0.02 seconds later.
  engine::World* world = engine::World::Current();
  const float step = world != nullptr ? static_cast<float>(world->time().FixedDeltaTime())
                                      : static_cast<float>(engine::Time::kDefaultFixedDeltaTime);
  engine::Routine routine =
      ignoreTimeScale ? WaitInRealtime(step, std::move(actionToInvoke)) : Wait(step, std::move(actionToInvoke));
  if (!key) {
    StartUnregistered(std::move(routine));
    return;
  }
  RegisterReplacing(std::move(routine), *key);
}

void CoroutineController::DoAfterCondition(std::function<bool()> predicate, std::function<void()> actionToInvoke,
                                           const Key& key) {
  if (!predicate) {
    Log().Error("No condition was given; nothing is scheduled", "DoAfterCondition");
    return;
  }
  engine::Routine routine = WaitUntil(std::move(predicate), std::move(actionToInvoke));
  if (!key) {
    StartUnregistered(std::move(routine));
    return;
  }
  RegisterReplacing(std::move(routine), *key);
}

void CoroutineController::ResetForTesting() {
  Coroutines().clear();
  CoroutineStarted.Clear();
  CoroutineFinished.Clear();
}

// The parameters are taken by value and so live in the coroutine frame; a reference could dangle
// once the caller returns during the wait.
engine::Routine CoroutineController::Wait(float time, std::function<void()> action) {
  co_yield engine::WaitForSeconds(time);
  action();
}

engine::Routine CoroutineController::WaitInRealtime(float time, std::function<void()> action) {
  co_yield engine::WaitForSecondsRealtime(time);
  action();
}

engine::Routine CoroutineController::WaitUntil(std::function<bool()> predicate, std::function<void()> action) {
  // The predicate lives in this suspended frame, so the reference to it holds for the whole wait.
  co_yield engine::WaitUntil([&predicate] { return predicate(); });
  if (action) action();
}

}  // namespace TovanCoroutine
