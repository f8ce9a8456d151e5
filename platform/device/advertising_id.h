#pragma once
// AdvertisingId: the platform's advertising identifier service. A request is answered on the main
// thread at the start of a later frame (never inside the call), as a phone's service answers.
//
// The answer comes from the installed backend, read when it is delivered. A desktop has no such
// service: the headless answer is the all-zero id with tracking off, as a phone gives when the
// user limited ad tracking.
//
//   engine::AdvertisingId::RequestAdvertisingIdentifierAsync(
//       [](const std::string& id, bool trackingEnabled, const std::string& error) { Use(id); });

#include <functional>
#include <string>

#include "platform/core/world.h"

namespace engine {

struct AdvertisingIdAnswer {
  std::string advertisingId = "00000000-0000-0000-0000-000000000000";
  bool trackingEnabled = false;
  std::string error;
};

class AdvertisingId {
 public:
  using Callback = std::function<void(const std::string& advertisingId, bool trackingEnabled, const std::string& error)>;

  // False (and no answer ever) without a current world or a callback.
  static bool RequestAdvertisingIdentifierAsync(Callback callback);
  // What the installed backend answers now.
  [[nodiscard]] static AdvertisingIdAnswer answer();
};

// Delivers the answers of the requests made in its world.
class AdvertisingIdModule final : public WorldModule {
 public:
  explicit AdvertisingIdModule(World& /*world*/) {}
  void OnPhase(Phase phase) override;
  void Add(AdvertisingId::Callback callback) { pending_.push_back(std::move(callback)); }

 private:
  std::vector<AdvertisingId::Callback> pending_;
};

}  // namespace engine
