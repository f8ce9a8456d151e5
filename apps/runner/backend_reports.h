#pragma once
// BackendReports: what the runner program tells of the tracking client that the boot scene made:
// the handshake's progress, the player and A/B test, the quality level live tuning picks; and at
// the end of a run, the wait until the tracker has taken every report.

#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "platform/core/clock.h"
#include "platform/core/event.h"
#include "platform/core/world.h"

namespace runner {

struct BackendSettings {
  std::int32_t gameId = 0;
  std::string trackerUrl;
  std::string secretKey;
};

class BackendReports {
 public:
  using Say = std::function<void(const std::string&)>;

  // After the boot scene: its client is there to be heard.
  BackendReports(engine::World& world, Say say);
  // Steady play (a race in the window): live tuning measures the frame rate for `seconds`, and at
  // the level's end moves the quality level on from what it measured. Nothing once tuning is done.
  void TakeQualitySnapshot(float seconds);
  void ApplyQualityResult();
  // The app going away: it is paused first, as a phone's app goes to the background, so its last
  // foreground seconds become a session entry.
  void EndSession();
  // EndSession, then frames, up to 5 s of real time, until ReportsSettled; one line tells how it
  // ended. On a manual clock each frame advances it 1/60 s.
  void Settle(engine::ManualClock* manual);
  // Whether every finished step and every session entry was taken by the server and its keys
  // acknowledged (or none is left to send).
  [[nodiscard]] bool ReportsSettled() const;

 private:
  engine::World& world_;
  Say say_;
  bool handshakeFailed_ = false;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);  // the one-shot below outlives nothing
  // The client's events are static: the demo stops hearing them when it goes.
  engine::ScopedSubscription statusChanged_;
  engine::ScopedSubscription initialized_;
  engine::ScopedSubscription qualityApplied_;
  engine::ScopedSubscription tuningCompleted_;
};

}  // namespace runner
