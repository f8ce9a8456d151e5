#pragma once
// WorldFixture: a fresh world on a manual clock, a preference store and data folder of its own in
// a temporary directory, helpers to run frames and seconds, and a capture of the log. Nothing
// sleeps: time moves only when a helper moves it. The device starts offline, with no quit asked.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/core/clock.h"
#include "platform/core/log.h"
#include "platform/core/world.h"
#include "platform/prefs/prefs_store.h"

namespace testing_support {

class WorldFixture : public ::testing::Test {
 protected:
  static constexpr double kFrame = 1.0 / 60.0;

  WorldFixture();
  ~WorldFixture() override;

  engine::World& world() { return *world_; }
  engine::ManualClock& clock() { return clock_; }
  engine::LogCapture& log() { return log_; }
  // The process preference store, opened on a fresh file for this test.
  engine::PrefsStore& prefs();
  // The test's own folder; also the application's data folder.
  const std::string& dataDir() const { return dataDir_; }

  // Advances the clock by dt and runs one frame, n times.
  void RunFrames(int n = 1, double dt = kFrame);
  // Runs frames of dt until at least `seconds` of real time have passed.
  void RunSeconds(double seconds, double dt = kFrame);
  void SetTimeScale(double scale) { world_->time().SetTimeScale(scale); }

 private:
  std::string dataDir_;
  engine::ManualClock clock_;
  engine::ScopedProcessClock processClock_{clock_};
  engine::LogCapture log_;
  std::unique_ptr<engine::World> world_;
};

}  // namespace testing_support
