// The slow-motion trigger: its duration counts slowed seconds, so a short slow-down lasts
// longer in real time.

#include <gtest/gtest.h>

#include "tests/track/controls_fixture.h"
#include "track/time_scale_changer.h"

namespace controls_test {
namespace {

class TimeScaleChangerTest : public ControlsFixture {};

TEST_F(TimeScaleChangerTest, SlowsForItsDurationOfSlowedTime) {
  auto& slow = MakeTrackTrigger<TimeScaleChanger>("SlowMotion", {0, 1, 10});
  slow._timeScale = 0.3f;
  slow._duration = 0.5f;
  RunFrames(1);
  EXPECT_FLOAT_EQ(static_cast<float>(world().time().TimeScale()), 1.0f);

  EnterTrigger(slow);
  ASSERT_TRUE(slow.isRunning());
  EXPECT_FLOAT_EQ(static_cast<float>(world().time().TimeScale()), 0.3f);

  const double enteredAt = world().time().UnscaledTime();
  const double scaledAt = world().time().Now();
  while (world().time().TimeScale() != 1 && world().time().UnscaledTime() - enteredAt < 5) RunFrames(1);

  // 0.5 slowed seconds at 0.3 are 1.67 real seconds; a frame or two of slack either way.
  EXPECT_NEAR(world().time().UnscaledTime() - enteredAt, 0.5 / 0.3, 0.05);
  EXPECT_NEAR(world().time().Now() - scaledAt, 0.5, 0.03);
  EXPECT_FALSE(slow.isRunning());
}

TEST_F(TimeScaleChangerTest, AnotherEntryStartsTheDurationAgain) {
  auto& slow = MakeTrackTrigger<TimeScaleChanger>("SlowMotion", {0, 1, 10});
  slow._timeScale = 0.5f;
  slow._duration = 1.0f;
  RunFrames(1);
  EnterTrigger(slow);
  RunSeconds(1.5);  // 0.75 slowed seconds
  EnterTrigger(slow);
  RunSeconds(1.5);
  EXPECT_FLOAT_EQ(static_cast<float>(world().time().TimeScale()), 0.5f) << "the second entry counts from itself";
  RunSeconds(0.6);
  EXPECT_FLOAT_EQ(static_cast<float>(world().time().TimeScale()), 1.0f);
}

}  // namespace
}  // namespace controls_test
