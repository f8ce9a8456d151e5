#pragma once
// WorldFixture: a fresh world on a manual clock, a preference store and data folder of its own in
// a temporary directory, helpers to run frames and seconds, and a capture of the log. Nothing
// sleeps: time moves only when a helper moves it. The platform is a TestBackend of the fixture's
// own (offline, the headless phone's display, no input), installed over a freshly reset
// platform and reset again at the end, so no process-wide platform state passes between tests.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/core/clock.h"
#include "platform/core/log.h"
#include "platform/core/world.h"
#include "platform/device/test_backend.h"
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
  // The installed backend: set what the device reports, push input, see what was opened.
  engine::TestBackend& backend() { return backend_; }
  // The platform as the fixture starts it: reset, this fixture's backend installed, its data
  // folder set; as a fresh start of the app would find it.
  void ResetPlatform();

  // Advances the clock by dt and runs one frame, n times.
  void RunFrames(int n = 1, double dt = kFrame);
  // Runs frames of dt until at least `seconds` of real time have passed.
  void RunSeconds(double seconds, double dt = kFrame);
  void SetTimeScale(double scale) { world_->time().SetTimeScale(scale); }

 private:
  std::string dataDir_;
  engine::TestBackend backend_;
  engine::ManualClock clock_;
  engine::ScopedProcessClock processClock_{clock_};
  engine::LogCapture log_;
  std::unique_ptr<engine::World> world_;
};

}  // namespace testing_support
