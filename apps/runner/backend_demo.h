#pragma once
// The back-end part of the headless demo: boots the tracking client as the boot scene would,
// tells the handshake's progress, times a level step from the client's readiness and reports it
// when the demo ends.

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>

#include "platform/core/event.h"
#include "platform/core/world.h"

namespace runner {

struct BackendSettings {
  std::int32_t gameId = 0;
  std::string trackerUrl;
  std::string secretKey;
};

class BackendDemo {
 public:
  using Say = std::function<void(const std::string&)>;

  // Creates the boot component in `world`.
  BackendDemo(engine::World& world, const BackendSettings& settings, Say say);
  // Stops the level step with success; the report goes out from the frames that follow.
  void FinishLevel();
  // Whether every finished step was taken by the server (or none is left to send).
  [[nodiscard]] bool ReportsSettled() const;

 private:
  engine::World& world_;
  Say say_;
  bool levelStarted_ = false;
  // The client's events are static: the demo stops hearing them when it goes.
  engine::ScopedSubscription statusChanged_;
  engine::ScopedSubscription initialized_;
};

}  // namespace runner
