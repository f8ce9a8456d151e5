// Time: scaled and unscaled deltas, the fixed step accumulator and the frame counter.

#include <gtest/gtest.h>

#include <cmath>

#include "tests/support/world_fixture.h"

namespace {

class FixedCounter : public engine::Component {
 public:
  int count = 0;

 protected:
  void FixedUpdate() override { ++count; }
};

using TimeTest = testing_support::WorldFixture;

TEST_F(TimeTest, FixedStepsFollowScaledTime) {
  // Expected steps are the scaled time divided by the fixed step of 0.02 s, rounded down. Ten
  // frames of 0.02 s at half speed make 0.1 s, so 5 steps; the long frame is cut to 0.333 s, so
  // 16.
  struct Case {
    double dt;
    int frames;
    double scale;
    int fixedSteps;
  };
  const Case cases[] = {
      {0.02, 10, 1.0, 10},   // one step a frame
      {1.0 / 60, 60, 1.0, 50},  // 1 s of 60 fps: 50 steps
      {0.05, 4, 1.0, 10},    // two or three steps a frame
      {0.02, 10, 0.0, 0},    // paused: none
      {0.02, 10, 0.5, 5},    // half speed
      {2.0, 1, 1.0, 16},     // one long frame is cut to a third of a second: 16 steps
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "dt=" << c.dt << " scale=" << c.scale);
    // A fresh clock and world for each case, so that no unused remainder of a step carries over
    // into the next one.
    engine::ManualClock clk;
    engine::World w(clk);
    auto& counter = w.CreateGameObject().AddComponent<FixedCounter>();
    // A component gets no FixedUpdate before its Start, so without this step the counter would
    // miss the steps of the first timed frame.
    w.Step();  // no time passes; the component starts
    w.time().SetTimeScale(c.scale);
    for (int i = 0; i < c.frames; ++i) {
      clk.Advance(c.dt);
      w.Step();
    }
    EXPECT_EQ(counter.count, c.fixedSteps);
  }
}

TEST_F(TimeTest, ScaledAndRealTimeSeparate) {
  SetTimeScale(0.0);
  RunFrames(60);
  const engine::Time& t = world().time();
  EXPECT_DOUBLE_EQ(t.Now(), 0.0);
  EXPECT_DOUBLE_EQ(t.DeltaTime(), 0.0);
  EXPECT_NEAR(t.UnscaledDeltaTime(), kFrame, 1e-9);
  EXPECT_NEAR(t.UnscaledTime(), 1.0, 1e-6);
  EXPECT_NEAR(t.RealtimeSinceStartup(), 1.0, 1e-6);
  // Frames are counted while the scale is 0 as well.
  EXPECT_EQ(t.FrameCount(), 60);
  SetTimeScale(2.0);
  RunFrames(1);
  EXPECT_NEAR(t.DeltaTime(), 2 * kFrame, 1e-9);
  // Scaled time stood at 0 through the pause, so this one frame at double speed is all of it: 2/60
  // s.
  EXPECT_NEAR(t.Now(), 2 * kFrame, 1e-9);
}

TEST_F(TimeTest, DeltaTimeInsideFixedStepIsTheFixedStep) {
  class Probe : public engine::Component {
   public:
    // A value no real delta can have, so the check fails if FixedUpdate never ran.
    double seen = -1;

   protected:
    void FixedUpdate() override { seen = world().time().DeltaTime(); }
  };
  auto& p = world().CreateGameObject().AddComponent<Probe>();
  RunFrames(3, 0.05);
  EXPECT_DOUBLE_EQ(p.seen, 0.02);
  // After the fixed steps DeltaTime is the frame's own 0.05 s again: the 0.02 s seen by the probe
  // holds only inside a step.
  EXPECT_NEAR(world().time().DeltaTime(), 0.05, 1e-9);
}

TEST_F(TimeTest, OutOfRangeSettingsAreRefused) {
  engine::Time& t = world().time();
  t.SetTimeScale(-1);
  // NaN compares false with everything, so a plain "less than zero" test would let it through.
  t.SetTimeScale(std::nan(""));
  t.SetFixedDeltaTime(0);
  EXPECT_DOUBLE_EQ(t.TimeScale(), 1.0);
  EXPECT_DOUBLE_EQ(t.FixedDeltaTime(), 0.02);
  // One warning for each refused call, while the earlier settings stay in force.
  EXPECT_EQ(log().Messages(engine::LogType::Warning).size(), 3u);
}

TEST_F(TimeTest, ManualClockIgnoresBackwardSteps) {
  clock().Advance(-5);
  clock().Advance(std::nan(""));
  EXPECT_DOUBLE_EQ(clock().MonotonicSeconds(), 0.0);
  const auto wall = clock().UnixMicroseconds();
  clock().Advance(1.5);
  // Only the difference is checked, so the test does not depend on where the wall clock starts:
  // 1.5 s is 1,500,000 microseconds.
  EXPECT_EQ(clock().UnixMicroseconds() - wall, 1500000);
}

}  // namespace
