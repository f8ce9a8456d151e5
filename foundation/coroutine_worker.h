#pragma once
// CoroutineWorker: the hidden, persistent scene component that hosts every routine of the keyed
// routine controller, keyed or not, so they survive scene loads and need no host of the caller's.

#include <string>
#include <vector>

#include "platform/core/event.h"
#include "platform/core/ref.h"
#include "platform/core/world.h"

namespace TovanCoroutine {

class CoroutineWorker : public engine::Component {
 public:
  // The host, made on first use (and made again if it was destroyed) in the current world:
  // a new object "_CoroutineWorker" that persists across scene loads. Null, with an error entry,
  // when there is no world.
  static CoroutineWorker* Instance();

  // Keys of the keyed routines currently registered; for inspection.
  std::vector<std::string> ActiveCoroutines;

 protected:
  void Awake() override;

 private:
  static inline engine::Ref<CoroutineWorker> _instance;
  engine::ScopedSubscription _started;
  engine::ScopedSubscription _finished;
};

}  // namespace TovanCoroutine
