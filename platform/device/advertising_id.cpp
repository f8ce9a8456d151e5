/*
 * Holds advertising-id requests in a module of the current world and answers them together at an
 * input phase. The first request makes the module. The answer is asked of the installed backend at
 * delivery, so a backend installed after the request still counts.
 */
#include "platform/device/advertising_id.h"

#include <utility>

#include "platform/core/log.h"
#include "platform/device/backend_install.h"

namespace engine {

bool AdvertisingId::RequestAdvertisingIdentifierAsync(Callback callback) {
  World* world = World::Current();
  if (world == nullptr || !callback) {
    Log::Error("AdvertisingId: a request needs a running world and a callback");
    return false;
  }
  world->Module<AdvertisingIdModule>().Add(std::move(callback));
  return true;
}

AdvertisingIdAnswer AdvertisingId::answer() {
  const auto source = BackendInstall::AdvertisingId();
  return source ? source() : AdvertisingIdAnswer{};
}

void AdvertisingIdModule::OnPhase(Phase phase) {
  if (phase != Phase::Input || pending_.empty()) return;
  // Callbacks may ask again; those answers come in the next frame.
  std::vector<AdvertisingId::Callback> due = std::exchange(pending_, {});
  // Read once per batch, so callbacks delivered together get the same answer.
  const AdvertisingIdAnswer answer = AdvertisingId::answer();
  for (auto& callback : due) callback(answer.advertisingId, answer.trackingEnabled, answer.error);
}

}  // namespace engine
