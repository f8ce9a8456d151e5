#include "platform/device/advertising_id.h"

#include <utility>

#include "platform/core/log.h"

namespace engine {
namespace {

AdvertisingIdAnswer& Answer() {
  static AdvertisingIdAnswer answer;
  return answer;
}

}  // namespace

bool AdvertisingId::RequestAdvertisingIdentifierAsync(Callback callback) {
  World* world = World::Current();
  if (world == nullptr || !callback) {
    Log::Error("AdvertisingId: a request needs a running world and a callback");
    return false;
  }
  world->Module<AdvertisingIdModule>().Add(std::move(callback));
  return true;
}

void AdvertisingId::SetAnswer(AdvertisingIdAnswer answer) { Answer() = std::move(answer); }
const AdvertisingIdAnswer& AdvertisingId::answer() { return Answer(); }

void AdvertisingIdModule::OnPhase(Phase phase) {
  if (phase != Phase::Input || pending_.empty()) return;
  // Callbacks may ask again; those answers come in the next frame.
  std::vector<AdvertisingId::Callback> due = std::exchange(pending_, {});
  const AdvertisingIdAnswer answer = Answer();
  for (auto& callback : due) callback(answer.advertisingId, answer.trackingEnabled, answer.error);
}

}  // namespace engine
