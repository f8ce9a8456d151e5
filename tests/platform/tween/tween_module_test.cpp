// The tween module: when tweens move, delays, loops of each type, scaled and unscaled clocks, and
// the kinds of value a tween can move.

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "platform/core/material.h"
#include "tests/platform/tween/tween_fixture.h"

namespace {

using engine::Color;
using engine::Ease;
using engine::LoopType;
using engine::Tween;
using engine::Vector2;
using engine::Vector3;
using tween_test::TweenFixture;

using TweenTiming = TweenFixture;
using TweenLoops = TweenFixture;
using TweenClock = TweenFixture;
using TweenKinds = TweenFixture;

// Each step is 0.1 s of a 1 s tween, so after three steps the linear one reads 10 · 0.3 = 3. The
// tween has to stay alive with its callback unheard through the ninth step, and the tenth ends it.
TEST_F(TweenTiming, FollowsItsEaseAndLandsExactlyOnTheEnd) {
  float linear = 0, byDefault = 0;
  const Tween t = tweens().To(&linear, 10.0f, 1.0f).WithEase(Ease::Linear).OnCompleted(Mark("done"));
  tweens().To(&byDefault, 1.0f, 1.0f);
  Step(3);
  EXPECT_NEAR(linear, 3.0f, 1e-4);
  // Half way, OutQuad gives 1 - (1 - 0.5)² = 0.75, while a linear default would read 0.5, so this
  // point tells the two apart.
  Step(2);
  EXPECT_NEAR(byDefault, 0.75f, 1e-4) << "the default ease is OutQuad";
  Step(4);
  EXPECT_NEAR(linear, 9.0f, 1e-4);
  EXPECT_TRUE(t.IsAlive());
  EXPECT_TRUE(marks.empty());
  // The end values are compared exactly, not with a tolerance: the last frame must write the
  // target itself rather than a sum of rounded fractions.
  Step(1);
  EXPECT_EQ(linear, 10.0f);
  EXPECT_EQ(byDefault, 1.0f);
  EXPECT_FALSE(t.IsAlive());
  EXPECT_EQ(Count("done"), 1u);
  // Frames past the end must neither call the completion callback again nor keep the finished
  // tweens in the alive count.
  Step(5);
  EXPECT_EQ(Count("done"), 1u);
  EXPECT_EQ(tweens().AliveCount(), 0u);
}

TEST_F(TweenTiming, DelayWaitsAndTheStartValueIsReadWhenItEnds) {
  float v = 1;
  const Tween t = tweens()
                      .To(&v, 11.0f, 1.0f)
                      .WithEase(Ease::Linear)
                      .WithDelay(0.5f)
                      .OnStarted(Mark("start"))
                      .OnUpdated(Mark("update"));
  Step(4);
  EXPECT_EQ(v, 1.0f);
  EXPECT_FALSE(t.HasStarted());
  EXPECT_TRUE(marks.empty()) << "nothing is called during the delay";
  // Reading the start late changes the whole path: from 6 to 11 the middle is 8.5, whereas a start
  // of 1 kept from creation would give 6 there.
  v = 6;  // changed by someone else while the tween waits
  // The fifth step uses up the 0.5 s delay with nothing left over, so the tween starts and updates
  // in this frame, in that order, while its value is still the start value.
  Step(1);
  EXPECT_TRUE(t.HasStarted());
  EXPECT_EQ(marks, (std::vector<std::string>{"start", "update"}));
  EXPECT_NEAR(v, 6.0f, 1e-4);
  Step(5);
  EXPECT_NEAR(v, 8.5f, 1e-4);
  Step(5);
  EXPECT_EQ(v, 11.0f);
  EXPECT_FALSE(t.IsAlive());
}

// Makes a tween in its first Update, as game code does.
class Maker : public engine::Component {
 public:
  float value = 0;
  Tween made;

 protected:
  void Update() override {
    // A default handle counts as not alive, which lets the first Update make the tween. The test
    // on value stops a second one: once the tween has finished the handle is dead again, but value
    // is 1.
    if (!made.IsAlive() && value == 0) made = engine::Tweens(world()).To(&value, 1.0f, 0.5f).WithEase(Ease::Linear);
  }
};

TEST_F(TweenTiming, TweenMadeDuringAFrameTakesItsWholeDurationFromThere) {
  Maker& maker = world().CreateGameObject("maker").AddComponent<Maker>();
  Step(1);  // Update makes the tween in this frame
  ASSERT_TRUE(maker.made.IsAlive());
  EXPECT_EQ(maker.value, 0.0f) << "the frame it was made in does not move it";
  // The first frame after the one that made the tween moves it by 0.1 / 0.5 = 0.2, so five such
  // frames finish it.
  Step(1);
  EXPECT_NEAR(maker.value, 0.2f, 1e-4);
  Step(3);
  EXPECT_NEAR(maker.value, 0.8f, 1e-4);
  EXPECT_TRUE(maker.made.IsAlive());
  Step(1);
  EXPECT_EQ(maker.value, 1.0f);
  EXPECT_FALSE(maker.made.IsAlive()) << "done 0.5 s after it was made";
}

TEST_F(TweenLoops, ValuesAndCompletionsForEachLoopType) {
  struct Case {
    const char* name;
    LoopType type;
    int loops;
    Ease ease;
    // Frames are counted from the start of the case and must ascend, because the loop below steps
    // only the difference from the previous entry.
    std::vector<std::pair<int, float>> at;  // frame, value
    int lastFrame;
    float last;
  };
  // Loops last ten frames each. A frame on a boundary already belongs to the next loop, so Restart
  // reads 0 at frame 10, while Yoyo reads 10 there and 8 at frame 12. An even Yoyo count ends back
  // at the start value, and Incremental adds 10 per loop: eased, frame 15 is 10 + 7.5 = 17.5.
  const Case cases[] = {
      {"restart", LoopType::Restart, 3, Ease::Linear, {{5, 5}, {10, 0}, {15, 5}, {29, 9}}, 30, 10},
      {"yoyo, odd count", LoopType::Yoyo, 3, Ease::Linear, {{5, 5}, {10, 10}, {12, 8}, {25, 5}}, 30, 10},
      // Backwards in time: the second loop replays InQuad from its end, so 0.2 s in it reads InQuad(0.8).
      {"yoyo, even count", LoopType::Yoyo, 2, Ease::InQuad, {{5, 2.5f}, {12, 6.4f}, {18, 0.4f}}, 20, 0},
      {"incremental", LoopType::Incremental, 3, Ease::Linear, {{5, 5}, {15, 15}, {25, 25}}, 30, 30},
      {"incremental, eased", LoopType::Incremental, 2, Ease::OutQuad, {{5, 7.5f}, {15, 17.5f}}, 20, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    float v = 0;
    int completions = 0;
    // The tween holds the address of v, and the callback refers to completions. Both live for one
    // pass of the loop, which is long enough because each case plays its tween to the end before
    // the pass is over.
    tweens().To(&v, 10.0f, 1.0f).WithEase(c.ease).WithLoops(c.loops, c.type).OnCompleted([&] { ++completions; });
    int frame = 0;
    for (const auto& [when, value] : c.at) {
      Step(when - frame);
      frame = when;
      EXPECT_NEAR(v, value, 1e-3) << "frame " << when;
    }
    // Stops one frame before the end to show that inner loop boundaries do not count as
    // completions. For the restart case this is 30 - 1 - 29 = 0 frames, as the last sample is
    // already there.
    Step(c.lastFrame - 1 - frame);
    EXPECT_EQ(completions, 0);
    Step(1);
    EXPECT_EQ(v, c.last);
    EXPECT_EQ(completions, 1);
    Step(5);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(v, c.last);
  }
}

TEST_F(TweenLoops, EndlessLoopsRunOnWithoutCompleting) {
  float v = 0;
  int completions = 0;
  const Tween t = tweens().To(&v, 10.0f, 1.0f).WithEase(Ease::Linear).WithLoops(-1).OnCompleted([&] { ++completions; });
  // A thousand frames are 100 s, or 100 loops of 1 s. The loop that ends exactly on the last frame
  // is counted too, and half a loop later the value is back at 5, so nothing has piled up over the
  // loops.
  Step(1000);
  EXPECT_TRUE(t.IsAlive());
  EXPECT_EQ(t.LoopsPlayed(), 100);
  Step(5);
  EXPECT_NEAR(v, 5.0f, 1e-3);
  EXPECT_EQ(completions, 0);
}

TEST_F(TweenLoops, ALongFrameCrossesSeveralLoopsAtOnce) {
  struct Case {
    LoopType type;
    int loops;
    float value;
    bool done;
  };
  // 0.1 s loops, one real frame of 0.35 s: three and a half loops' worth.
  const Case cases[] = {
      {LoopType::Incremental, -1, 3.5f, false},
      {LoopType::Incremental, 2, 2.0f, true},
      {LoopType::Yoyo, -1, 0.5f, false},  // fourth loop, backwards, half way
      {LoopType::Yoyo, 3, 1.0f, true},
      {LoopType::Restart, -1, 0.5f, false},
  };
  for (const Case& c : cases) {
    // The cases have no names, so type and loop count are packed into one number for the failure
    // message.
    SCOPED_TRACE(static_cast<int>(c.type) * 100 + c.loops);
    float v = 0;
    const Tween t = tweens().To(&v, 1.0f, 0.1f).WithEase(Ease::Linear).WithLoops(c.loops, c.type).Unscaled();
    RunFrames(1, 0.35);
    EXPECT_NEAR(v, c.value, 1e-3);
    EXPECT_EQ(t.IsAlive(), !c.done);
    if (!c.done) {
      EXPECT_EQ(t.LoopsPlayed(), 3);
    }
    // The endless tweens are still running and point at v, which goes out of scope with this pass,
    // so they have to be ended before the next frame is run.
    t.Kill();
  }
}

TEST_F(TweenClock, UnscaledTweensRunAtTimeScaleZeroAndScaledOnesWait) {
  float scaled = 0, unscaled = 0, delayed = 0;
  tweens().To(&scaled, 1.0f, 1.0f).WithEase(Ease::Linear);
  const Tween u = tweens().To(&unscaled, 1.0f, 1.0f).WithEase(Ease::Linear).Unscaled();
  // A fade that must end 0.5 real seconds after it was asked for, whatever the game's time scale.
  int faded = 0;
  tweens().To(&delayed, 1.0f, 0.5f).WithDelay(0.5f).Unscaled().OnCompleted([&] { ++faded; });
  SetTimeScale(0);
  // Five real frames bring the unscaled tween to 0.5 and just use up the delay of the third one,
  // which therefore still reads 0. The scaled tween gets no time at all.
  Step(5);
  EXPECT_EQ(scaled, 0.0f);
  EXPECT_NEAR(unscaled, 0.5f, 1e-4);
  EXPECT_EQ(delayed, 0.0f);
  SetTimeScale(0.5);
  // Two frames at half speed are 0.2 s of real time but 0.1 s of scaled time, so the tweens gain
  // 0.2 and 0.1.
  Step(2);
  EXPECT_NEAR(scaled, 0.1f, 1e-4);
  EXPECT_NEAR(unscaled, 0.7f, 1e-4);
  // Moving a tween to the scaled clock keeps its progress: 0.3 s left, now at half speed.
  u.Unscaled(false);
  Step(2);
  EXPECT_NEAR(unscaled, 0.8f, 1e-4);
  EXPECT_EQ(faded, 0);
  // The tween that changed clocks now freezes at 0.8 with the game, while this tenth real frame
  // since creation completes the delayed one.
  SetTimeScale(0);
  Step(1);
  EXPECT_NEAR(unscaled, 0.8f, 1e-4);
  EXPECT_EQ(faded, 1) << "delay and duration both counted in real time: done after 1 s";
}

TEST_F(TweenKinds, GetterAndSetterTweensOfEveryValueType) {
  float f = 0;
  int n = 0;
  Vector2 v2;
  Vector3 v3;
  Color c(0, 0, 0, 0);
  tweens().To([&] { return f; }, [&](float x) { f = x; }, 3.0f, 1.0f).WithEase(Ease::Linear);
  // At three steps the exact value is 6 · 0.3 = 1.8. Cutting off the fraction would give 1, so the
  // expected 2 shows that the setter receives a rounded number.
  tweens().To([&] { return n; }, [&](int x) { n = x; }, 6, 1.0f).WithEase(Ease::Linear);
  tweens().To([&] { return v2; }, [&](Vector2 x) { v2 = x; }, Vector2(2, 4), 1.0f).WithEase(Ease::Linear);
  tweens().To([&] { return v3; }, [&](Vector3 x) { v3 = x; }, Vector3(2, 4, 6), 1.0f).WithEase(Ease::Linear);
  tweens().To([&] { return c; }, [&](Color x) { c = x; }, Color(1, 0.5f, 0.25f, 1), 1.0f).WithEase(Ease::Linear);
  Step(3);
  EXPECT_EQ(n, 2) << "1.8 rounds to the nearest";
  Step(2);
  EXPECT_NEAR(f, 1.5f, 1e-4);
  EXPECT_EQ(n, 3);
  EXPECT_NEAR(v2.x, 1, 1e-4);
  EXPECT_NEAR(v2.y, 2, 1e-4);
  EXPECT_NEAR((v3 - Vector3(1, 2, 3)).magnitude(), 0, 1e-4);
  EXPECT_NEAR(c.r, 0.5f, 1e-4);
  EXPECT_NEAR(c.g, 0.25f, 1e-4);
  EXPECT_NEAR(c.b, 0.125f, 1e-4);
  EXPECT_NEAR(c.a, 0.5f, 1e-4);
  Step(5);
  EXPECT_EQ(f, 3.0f);
  EXPECT_EQ(n, 6);
  EXPECT_EQ(v2, Vector2(2, 4));
  EXPECT_EQ(v3, Vector3(2, 4, 6));
  EXPECT_EQ(c, Color(1, 0.5f, 0.25f, 1));
}

TEST_F(TweenKinds, IntCounterVisitsWholeNumbersAndEndsOnTheTarget) {
  int score = 150;
  std::vector<int> seen;
  tweens().To(&score, 0, 1.0f).WithEase(Ease::OutCubic).Unscaled().OnUpdated([&] { seen.push_back(score); });
  SetTimeScale(0);
  Step(5);
  EXPECT_EQ(score, 19) << "150 · (1 - 0.875) = 18.75";
  Step(5);
  EXPECT_EQ(score, 0);
  ASSERT_EQ(seen.size(), 10u);
  // Neighbours may be equal: after nine frames 150 · 0.1³ = 0.15 already rounds to 0, and the
  // tenth frame reports 0 again. The size check above needs an update from the completing frame as
  // well.
  for (std::size_t i = 1; i < seen.size(); ++i) EXPECT_LE(seen[i], seen[i - 1]);
}

TEST_F(TweenKinds, AlphaTweenLeavesTheOtherChannelsToOthers) {
  Color image(1, 0, 0, 1);
  // The setter takes a whole colour, so the tween has to read the current one each frame and
  // replace only its alpha. Writing back a colour remembered from the start would undo the tint
  // made below.
  tweens().ToAlpha([&] { return image; }, [&](Color c) { image = c; }, 0.0f, 1.0f).WithEase(Ease::Linear);
  Step(5);
  EXPECT_NEAR(image.a, 0.5f, 1e-4);
  EXPECT_EQ(image.r, 1.0f);
  image.r = 0.2f;  // tinted meanwhile
  Step(1);
  EXPECT_EQ(image.r, 0.2f);
  EXPECT_NEAR(image.a, 0.4f, 1e-4);
}

TEST_F(TweenKinds, TransformsAndMaterials) {
  engine::Transform& parent = world().CreateGameObject("parent").transform();
  parent.SetLocalPosition({10, 0, 0});
  engine::Transform& child = world().CreateGameObject("child").transform();
  // With false the child keeps its local position of zero and so sits at world x = 10. Half way to
  // the world origin it is at 5, which under this parent is local -5.
  child.SetParent(&parent, false);
  engine::Transform& other = world().CreateGameObject("other").transform();
  tween_test::Holder& owner = MakeHolder();
  engine::Material paint, glass;
  glass.SetColor(Color(0.2f, 0.4f, 0.6f, 1));

  tweens().Position(&child, Vector3(0, 0, 0), 1.0f).WithEase(Ease::Linear);
  tweens().LocalPosition(&other, Vector3(2, 0, 0), 1.0f).WithEase(Ease::Linear);
  // A single number scales all three axes, here from 1 to 0.5, so the middle is 0.75 on each.
  tweens().LocalScale(&other, 0.5f, 1.0f).WithEase(Ease::Linear);
  tweens().MaterialColor(&owner, &paint, Color(0, 0, 1, 1), 1.0f).WithEase(Ease::Linear);
  tweens().MaterialAlpha(&owner, &glass, 0.0f, 1.0f).WithEase(Ease::Linear);
  Step(5);
  EXPECT_NEAR((child.position() - Vector3(5, 0, 0)).magnitude(), 0, 1e-4) << "world position, under a moved parent";
  EXPECT_NEAR((child.localPosition() - Vector3(-5, 0, 0)).magnitude(), 0, 1e-4);
  EXPECT_NEAR(other.localPosition().x, 1.0f, 1e-4);
  EXPECT_NEAR((other.localScale() - Vector3(0.75f, 0.75f, 0.75f)).magnitude(), 0, 1e-4);
  EXPECT_NEAR(paint.color().r, 0.5f, 1e-4);
  EXPECT_NEAR(paint.color().b, 1.0f, 1e-4);
  EXPECT_NEAR(glass.color().a, 0.5f, 1e-4);
  EXPECT_EQ(glass.color().g, 0.4f);
  Step(5);
  EXPECT_EQ(child.position(), Vector3(0, 0, 0));
  EXPECT_EQ(other.localScale(), Vector3(0.5f, 0.5f, 0.5f));
  EXPECT_EQ(paint.color(), Color(0, 0, 1, 1));
  EXPECT_EQ(glass.color(), Color(0.2f, 0.4f, 0.6f, 0));
}

TEST_F(TweenKinds, RelativeEndsCountFromTheValueAtTheStart) {
  float v = 5;
  tweens().To(&v, 3.0f, 1.0f).Relative();
  engine::Transform& t = world().CreateGameObject("mover").transform();
  t.SetLocalPosition({1, 0, 0});
  tweens().LocalPosition(&t, Vector3(0, 2, 0), 1.0f).Relative().WithDelay(0.5f);
  Step(2);
  // The offset is added to the position found when the delay ends, giving (4, 2, 0). Taken at
  // creation, the base would have led to (1, 2, 0).
  t.SetLocalPosition({4, 0, 0});  // moved before the delay is over
  Step(20);
  EXPECT_EQ(v, 8.0f);
  EXPECT_EQ(t.localPosition(), Vector3(4, 2, 0));
}

TEST_F(TweenKinds, StartingAtSetsTheValueAtOnce) {
  float v = 0;
  tweens().To(&v, 10.0f, 1.0f).WithEase(Ease::Linear).StartingAt(4.0f);
  EXPECT_EQ(v, 4.0f) << "before any frame";
  int n = 0;
  tweens().To(&n, 10, 1.0f).WithEase(Ease::Linear).StartingAt(2.6f);
  EXPECT_EQ(n, 3) << "a float start on an int tween is rounded";
  engine::Transform& t = world().CreateGameObject("mover").transform();
  tweens().LocalScale(&t, Vector3(3, 3, 3), 1.0f).WithEase(Ease::Linear).StartingAt(Vector3(1, 2, 3));
  EXPECT_EQ(t.localScale(), Vector3(1, 2, 3));
  // The given start holds even when the value moves while the tween waits for its delay.
  float w = 0;
  tweens().To(&w, 10.0f, 1.0f).WithEase(Ease::Linear).WithDelay(0.2f).StartingAt(4.0f);
  Step(1);
  w = 100;
  // This step ends the 0.2 s delay, and the tween puts w back from 100 to its given start of 4.
  Step(1);
  EXPECT_NEAR(w, 4.0f, 1e-4);
  Step(3);
  EXPECT_NEAR(v, 7.0f, 1e-4);
  // The start was stored as 3, not just shown as 3: half way from 3 to 10 is 6.5, while from 2.6
  // it would be 6.3 and round to 6.
  EXPECT_EQ(n, 7) << "6.5 rounds up";
  EXPECT_NEAR((t.localScale() - Vector3(2, 2.5f, 3)).magnitude(), 0, 1e-4);
  EXPECT_NEAR(w, 5.8f, 1e-4);
}

TEST_F(TweenKinds, SnappingKeepsValuesOnWholeUnits) {
  engine::Transform& bar = world().CreateGameObject("bar").transform();
  float x = 0;
  tweens().LocalPosition(&bar, Vector3(-300, 0, 0), 0.75f).WithEase(Ease::OutBack).Snapping();
  tweens().To(&x, 7.0f, 0.75f).WithEase(Ease::InOutSine).Snapping();
  bool sawOvershoot = false;
  // Eight frames of 0.1 s reach 0.8 s, so both 0.75 s tweens end inside the last frame and the
  // exact checks after the loop see their final values.
  for (int i = 0; i < 8; ++i) {
    RunFrames(1, 0.1);
    EXPECT_EQ(bar.localPosition().x, std::round(bar.localPosition().x));
    EXPECT_EQ(x, std::round(x));
    // The target is negative, so going past it means a value below -300. Snapping must round the
    // overshoot without clamping it away.
    sawOvershoot = sawOvershoot || bar.localPosition().x < -300;
  }
  EXPECT_TRUE(sawOvershoot) << "OutBack goes past the end before settling";
  EXPECT_EQ(bar.localPosition().x, -300.0f);
  EXPECT_EQ(x, 7.0f);
}

}  // namespace
