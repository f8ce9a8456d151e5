/*
 * Supplies the component that routines run on and keeps a list of registered keys. Instance()
 * reuses the live worker or builds one, and Awake connects the two controller events that add and
 * remove keys.
 */
#include "foundation/coroutine_worker.h"

#include <algorithm>

#include "foundation/coroutine_controller.h"
#include "platform/core/log.h"

namespace TovanCoroutine {

CoroutineWorker* CoroutineWorker::Instance() {
  if (CoroutineWorker* worker = _instance.Get()) return worker;
  engine::World* world = engine::World::Current();
  if (world == nullptr) {
    engine::Log::Error("CoroutineWorker: there is no world to host routines in");
    return nullptr;
  }
  engine::GameObject& host = world->CreateGameObject("_CoroutineWorker");
  CoroutineWorker& worker = host.AddComponent<CoroutineWorker>();
  _instance = &worker;
  world->DontDestroyOnLoad(host);
  return &worker;
}

void CoroutineWorker::Awake() {
  _started = CoroutineController::CoroutineStarted.Connect(
      [this](const TovCoroutinePtr& handle) { ActiveCoroutines.push_back(handle->Key); });
  _finished = CoroutineController::CoroutineFinished.Connect([this](const TovCoroutinePtr& handle, bool) {
    const auto it = std::find(ActiveCoroutines.begin(), ActiveCoroutines.end(), handle->Key);
    // A key missing from the list is ignored: its routine may have been registered before this
    // worker connected.
    if (it != ActiveCoroutines.end()) ActiveCoroutines.erase(it);
  });
}

}  // namespace TovanCoroutine
