// FramePacer on manual time: frames begin on a steady schedule at the pace Screen asks for, a
// late frame does not shift the schedule, and a loop far behind starts a new one instead of
// rushing. No display and no sleep: the test plays the app loop with seconds it makes up.

#include "platform/window/frame_pacer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/device/screen.h"
#include "platform/device/test_backend.h"

namespace {

using engine::FramePacer;
using engine::Screen;

constexpr double kWork = 0.004;  // seconds a usual frame takes

class FramePacerTest : public testing::Test {
 protected:
  FramePacerTest() { backend_.Install(); }

  // Pacing as the app sets it up: the display's refresh rate, vertical sync and target rate.
  void Pace(int refreshRate, int vSyncCount, int targetFrameRate) {
    backend_.SetDisplay({1080, 1920, 420, refreshRate});
    Screen::SetVSyncCount(vSyncCount);
    Screen::SetTargetFrameRate(targetFrameRate);
  }

  // Plays the loop from t = 0: frame i takes work(i) seconds, then waits what the pacer says.
  // Returns when each frame began. The end of frame 0 begins the schedule: frame 1 begins at
  // once, and frame i is due at starts[1] + (i - 1) frames.
  template <class Work>
  std::vector<double> Run(int frames, Work work) {
    std::vector<double> starts;
    double now = 0;
    for (int i = 0; i < frames; ++i) {
      starts.push_back(now);
      now += work(i);
      const double wait = pacer_.WaitAfterFrame(now);
      EXPECT_GE(wait, 0) << "frame " << i;
      now += wait;
    }
    return starts;
  }

  engine::TestBackend backend_;
  FramePacer pacer_;
};

TEST_F(FramePacerTest, FramesBeginEveryFrameSecondsOfTheSettingsInForce) {
  struct Case {
    const char* what;
    int refreshRate, vSyncCount, targetFrameRate;
    double frameSeconds;  // 0: no limit
  };
  const Case cases[] = {
      {"vertical sync at 60 Hz", 60, 1, -1, 1.0 / 60},
      {"every second refresh at 60 Hz is 30 fps", 60, 2, -1, 1.0 / 30},
      {"vertical sync rules over a target", 90, 1, 30, 1.0 / 90},
      {"target 30 with vertical sync off", 60, 0, 30, 1.0 / 30},
      {"no limit", 60, 0, -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Pace(c.refreshRate, c.vSyncCount, c.targetFrameRate);
    pacer_.Reset();
    ASSERT_DOUBLE_EQ(Screen::FrameSeconds(), c.frameSeconds);
    const std::vector<double> starts = Run(600, [](int) { return kWork; });
    EXPECT_NEAR(starts[1], kWork, 1e-12);
    const double interval = c.frameSeconds > 0 ? c.frameSeconds : kWork;
    for (std::size_t i = 2; i < starts.size(); ++i) ASSERT_NEAR(starts[i] - starts[i - 1], interval, 1e-9) << "frame " << i;
    // Waits do not add up: 598 frames later the schedule is where 598 frames put it.
    EXPECT_NEAR(starts.back(), starts[1] + 598 * interval, 1e-9);
  }
}

TEST_F(FramePacerTest, ALateFrameIsMadeUpAndTheScheduleHolds) {
  Pace(60, 1, -1);
  const double f = 1.0 / 60;
  struct Case {
    const char* what;
    double slowWork;  // frame 10 takes this long
    int backOnScheduleAt;  // the first frame that begins on the old schedule again
  };
  const Case cases[] = {
      {"a frame of one and a half frames", 1.5 * f, 12},
      {"a frame of three frames", 3.0 * f, 14},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    pacer_.Reset();
    const std::vector<double> starts = Run(30, [&](int i) { return i == 10 ? c.slowWork : kWork; });
    const auto due = [&](int i) { return starts[1] + (i - 1) * f; };
    for (int i = 1; i <= 10; ++i) EXPECT_NEAR(starts[i], due(i), 1e-9) << "frame " << i;
    for (int i = 11; i < c.backOnScheduleAt; ++i) EXPECT_GT(starts[i], due(i) + 1e-6) << "frame " << i << " is late";
    for (int i = c.backOnScheduleAt; i < 30; ++i) EXPECT_NEAR(starts[i], due(i), 1e-9) << "frame " << i;
  }
}

TEST_F(FramePacerTest, ALoopFarBehindStartsANewScheduleInsteadOfRushing) {
  Pace(60, 1, -1);
  const double f = 1.0 / 60;
  const double stall = 0.5;  // 30 frames: a loaded level, a debugger
  const std::vector<double> starts = Run(40, [&](int i) { return i == 10 ? stall : kWork; });
  // The frame after the stall begins at once, and from it on every frame one frame apart: no
  // burst of frames without waits to catch up with the 30 missed.
  EXPECT_NEAR(starts[11], starts[10] + stall, 1e-9);
  for (int i = 12; i < 40; ++i) EXPECT_NEAR(starts[i] - starts[i - 1], f, 1e-9) << "frame " << i;
}

TEST_F(FramePacerTest, AWaitIsNeverLongerThanAFrame) {
  Pace(60, 1, -1);
  const double f = 1.0 / 60;
  EXPECT_EQ(pacer_.WaitAfterFrame(10.0), 0);       // the first frame begins the schedule
  EXPECT_NEAR(pacer_.WaitAfterFrame(10.0), f, 1e-12);  // a caller that did not wait
  EXPECT_NEAR(pacer_.WaitAfterFrame(10.0), f, 1e-12);  // and again: not 2 f, 3 f ...
  EXPECT_NEAR(pacer_.WaitAfterFrame(5.0), f, 1e-12);   // a clock set back
  EXPECT_NEAR(pacer_.WaitAfterFrame(5.0 + f + kWork), f - kWork, 1e-12);  // and on from there
}

TEST_F(FramePacerTest, APaceThatChangesTakesEffectFromTheNextFrame) {
  Pace(60, 1, -1);
  double now = 0;
  EXPECT_EQ(pacer_.WaitAfterFrame(now), 0);
  now += kWork;
  EXPECT_NEAR(pacer_.WaitAfterFrame(now), 1.0 / 60 - kWork, 1e-12);
  now = 1.0 / 60 + kWork;
  Screen::SetVSyncCount(0);  // no limit: no wait, and the schedule is forgotten
  EXPECT_EQ(pacer_.WaitAfterFrame(now), 0);
  Screen::SetTargetFrameRate(30);  // a new schedule begins with the next frame
  EXPECT_EQ(pacer_.WaitAfterFrame(now), 0);
  EXPECT_NEAR(pacer_.WaitAfterFrame(now + kWork), 1.0 / 30 - kWork, 1e-12);
}

}  // namespace
