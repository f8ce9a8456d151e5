// Bad input: every case leaves a log line and none crashes. What each does afterwards is part of
// the module's contract (see tween_module.h).

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "platform/core/material.h"
#include "tests/platform/tween/tween_fixture.h"

namespace {

using engine::Color;
using engine::Ease;
using engine::LogType;
using engine::Tween;
using engine::Vector3;
using tween_test::Holder;
using tween_test::TweenFixture;

using TweenInput = TweenFixture;

// Every ordered comparison with NaN is false, so a check such as less than zero does not catch it.
// That is why it has cases beside the negative and infinite ones.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Each row makes one tween from faulty or borderline input and names the log line and the outcome.
// The value is checked before the first step and after five frames, half of the usual one second,
// which tells the four outcomes apart.
TEST_F(TweenInput, EachBadInputIsLoggedAndHandledAsDocumented) {
  // NoTween gives a dead handle and no completion. LandsAtOnce sets 10 and completes.
  // CompletesUntouched completes but leaves the value at 2. RunsNormally means the bad setting was
  // dropped and the tween is still under way at the check.
  enum class Then { NoTween, LandsAtOnce, CompletesUntouched, RunsNormally };
  struct Case {
    const char* name;
    // Takes the float by reference because each row gets a fresh one inside the loop. Rows without
    // a valid destination ignore it.
    std::function<Tween(float&)> make;  // the tween moves the given float from 2 towards 10 if it can
    // Not looked at when the message is empty, so the type in the two silent rows has no effect.
    LogType type;
    std::string message;  // empty: nothing is logged
    Then then;
  };
  Holder& holder = MakeHolder();
  engine::Material material;
  // A null with a pointer type of its own, as the casts in the first two rows also provide.
  engine::Transform* noTransform = nullptr;
  // Zero is a valid duration and logs nothing; negative, NaN and infinite ones are taken as zero
  // with a warning. With endless loops a zero duration must still end, after one landing. Bad
  // settings added after a good start do not cost the tween: it goes on with its earlier or
  // default setting.
  const std::vector<Case> cases = {
      {"null value pointer", [&](float&) { return tweens().To(static_cast<float*>(nullptr), 10.0f, 1.0f); },
       LogType::Error, "Tween: the value pointer is null; nothing to tween", Then::NoTween},
      {"null int pointer", [&](float&) { return tweens().To(static_cast<int*>(nullptr), 10, 1.0f); }, LogType::Error,
       "Tween: the value pointer is null; nothing to tween", Then::NoTween},
      {"null transform", [&](float&) { return tweens().LocalScale(noTransform, 2.0f, 1.0f); }, LogType::Error,
       "Tween: the transform is null; nothing to tween", Then::NoTween},
      {"null rotation target",
       [&](float&) { return tweens().Rotation(noTransform, Vector3(0, 90, 0), 1.0f, engine::RotateMode::Beyond360); },
       LogType::Error, "Tween: the transform is null; nothing to tween", Then::NoTween},
      {"null target of a getter tween",
       [&](float& v) { return tweens().To(nullptr, [&] { return v; }, [&](float x) { v = x; }, 10.0f, 1.0f); },
       LogType::Error, "Tween: the target is null; nothing to tween", Then::NoTween},
      {"null target of an alpha tween",
       [&](float&) { return tweens().ToAlpha(nullptr, [] { return Color(); }, [](Color) {}, 0.0f, 1.0f); },
       LogType::Error, "Tween: the target is null; nothing to tween", Then::NoTween},
      {"null material", [&](float&) { return tweens().MaterialAlpha(&holder, nullptr, 0.0f, 1.0f); }, LogType::Error,
       "Tween: the material is null; nothing to tween", Then::NoTween},
      {"null material owner", [&](float&) { return tweens().MaterialColor(nullptr, &material, Color(), 1.0f); },
       LogType::Error, "Tween: the target is null; nothing to tween", Then::NoTween},
      {"zero duration", [&](float& v) { return tweens().To(&v, 10.0f, 0.0f); }, LogType::Info, "", Then::LandsAtOnce},
      {"zero duration, endless loops", [&](float& v) { return tweens().To(&v, 10.0f, 0.0f).WithLoops(-1); },
       LogType::Info, "", Then::LandsAtOnce},
      {"negative duration", [&](float& v) { return tweens().To(&v, 10.0f, -1.0f); }, LogType::Warning,
       "Tween: duration -1 is negative; taken as 0", Then::LandsAtOnce},
      {"duration not a number", [&](float& v) { return tweens().To(&v, 10.0f, kNaN); }, LogType::Warning,
       "Tween: the duration is not a number; taken as 0", Then::LandsAtOnce},
      {"infinite duration", [&](float& v) { return tweens().To(&v, 10.0f, kInf); }, LogType::Warning,
       "Tween: the duration is infinite; taken as 0", Then::LandsAtOnce},
      {"end not a number", [&](float& v) { return tweens().To(&v, kNaN, 1.0f); }, LogType::Warning,
       "Tween: the end value is not a finite number; the tween completes at once and leaves the value as it is",
       Then::CompletesUntouched},
      {"infinite end through a setter",
       [&](float& v) { return tweens().To([&] { return v; }, [&](float x) { v = x; }, -kInf, 1.0f); },
       LogType::Warning,
       "Tween: the end value is not a finite number; the tween completes at once and leaves the value as it is",
       Then::CompletesUntouched},
      {"delay not a number", [&](float& v) { return tweens().To(&v, 10.0f, 1.0f).WithDelay(kNaN); }, LogType::Warning,
       "Tween: delay nan is not a time; no delay", Then::RunsNormally},
      {"negative delay", [&](float& v) { return tweens().To(&v, 10.0f, 1.0f).WithDelay(-2.0f); }, LogType::Warning,
       "Tween: delay -2 is not a time; no delay", Then::RunsNormally},
      {"unknown ease name", [&](float& v) { return tweens().To(&v, 10.0f, 1.0f).WithEase("Bouncy"); },
       LogType::Warning, "Tween: unknown ease 'Bouncy'; the ease is left as it was", Then::RunsNormally},
      {"ease parameter not a number",
       [&](float& v) { return tweens().To(&v, 10.0f, 1.0f).WithEase(Ease::OutQuad, kNaN); }, LogType::Warning,
       "Tween: an ease parameter is not a number; the ease's default is used", Then::RunsNormally},
      {"null target given later", [&](float& v) { return tweens().To(&v, 10.0f, 1.0f).WithTarget(nullptr); },
       LogType::Error, "Tween: the target is null; the tween keeps the one it has", Then::RunsNormally},
      {"start value not a number", [&](float& v) { return tweens().To(&v, 10.0f, 1.0f).StartingAt(kNaN); },
       LogType::Warning, "Tween: the start value is not of this tween's kind or not finite; ignored",
       Then::RunsNormally},
      {"start value of another kind", [&](float& v) { return tweens().To(&v, 10.0f, 1.0f).StartingAt(Color()); },
       LogType::Warning, "Tween: the start value is not of this tween's kind or not finite; ignored",
       Then::RunsNormally},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the lines of the row before, so the count of one below belongs to this input alone.
    log().Clear();
    float v = 2;
    int completions = 0;
    // Also called on the dead handles of refused tweens, where it must do nothing, so a maker's
    // result can be chained without a check.
    const Tween t = c.make(v).OnCompleted([&] { ++completions; });
    if (c.message.empty()) {
      EXPECT_TRUE(log().Entries().empty());
    } else {
      // The count covers type and text together. On a mismatch the first logged line is printed,
      // to show what came instead.
      EXPECT_EQ(log().Count(c.type, c.message), 1u) << (log().Entries().empty() ? "" : log().Entries()[0].message);
    }
    // Holds for zero durations too: the landing belongs to the first step and not to the call that
    // makes the tween.
    EXPECT_EQ(v, 2.0f) << "nothing moves before the first step";
    // For the same reason a tween that will land or complete at once is still alive here; only a
    // refused one is already dead.
    EXPECT_EQ(t.IsAlive(), c.then != Then::NoTween);
    Step(5);
    switch (c.then) {
      case Then::NoTween:
      case Then::CompletesUntouched:
        EXPECT_EQ(v, 2.0f);
        break;
      case Then::LandsAtOnce: EXPECT_EQ(v, 10.0f); break;
      // With no other ease set the tween uses OutQuad. Half way that is 1 - 0.5 * 0.5 = 0.75 of
      // the distance, so 2 + 8 * 0.75 = 8. A delay wrongly kept or an ease wrongly changed would
      // give another number.
      case Then::RunsNormally: EXPECT_NEAR(v, 2.0f + 8.0f * 0.75f, 1e-3) << "OutQuad, half way"; break;
    }
    const bool endsAtOnce = c.then == Then::LandsAtOnce || c.then == Then::CompletesUntouched;
    // Five frames are too few for a one-second tween, so a normal run has no completion yet.
    // Endless loops of zero length must also have completed once and no more.
    EXPECT_EQ(completions, endsAtOnce ? 1 : 0);
    EXPECT_EQ(t.IsAlive(), c.then == Then::RunsNormally);
    // The tween writes to v and its callback to completions, both local to this pass. One that
    // runs normally has to be stopped before they go out of scope.
    t.Kill();
  }
}

// Starts a tween on itself while it is being destroyed.
class Dying : public engine::Component {
 public:
  float value = 0;
  Tween late;

 protected:
  // The getter and setter use the component itself, so a tween accepted here would go on using it
  // after it was freed. The target check has to refuse it while the object still exists.
  void OnDestroy() override {
    late = engine::Tweens(world()).To(this, [this] { return value; }, [this](float x) { value = x; }, 1.0f, 1.0f);
  }
};

TEST_F(TweenInput, ATargetBeingDestroyedIsRefused) {
  Dying& dying = world().CreateGameObject("dying").AddComponent<Dying>();
  world().Destroy(&dying.gameObject());
  // Destroy only marks the object; the component's OnDestroy, and with it the attempt to make a
  // tween, runs within this frame.
  Step(1);
  // The message names the target by its game object's name, since the component has none of its
  // own here.
  EXPECT_EQ(log().Count(LogType::Warning, "Tween: the target 'dying' is being destroyed; nothing to tween"), 1u);
  EXPECT_EQ(tweens().AliveCount(), 0u);
  Step(10);  // a tween left behind would write into the freed component
}

// One tween moves a plain float and the other a transform, because the refusals differ: the first
// gets settings that are too late, the second a target and a start value that do not fit it.
TEST_F(TweenInput, SettingsThatComeTooLateOrDoNotApplyAreRefused) {
  float v = 0;
  engine::Transform& t = world().CreateGameObject("mover").transform();
  Holder& other = MakeHolder();
  const Tween tween = tweens().To(&v, 10.0f, 1.0f).WithEase(Ease::Linear);
  const Tween move = tweens().LocalPosition(&t, Vector3(1, 0, 0), 1.0f);
  // Two frames start both tweens. Before that, the delay and the relative end would still have
  // been accepted.
  Step(2);
  tween.WithDelay(1.0f).Relative();
  // A transform tween keeps its transform as target, and a colour cannot be the start of a
  // position. Both calls are refused and the chain goes on.
  move.WithTarget(&other).StartingAt(Color());
  EXPECT_EQ(log().Count(LogType::Warning, "Tween: a delay set after the tween started is ignored"), 1u);
  EXPECT_EQ(log().Count(LogType::Warning, "Tween: a relative end set after the tween started is ignored"), 1u);
  EXPECT_EQ(log().Count(LogType::Warning, "Tween: this tween belongs to the object it was made on; it keeps that target"),
            1u);
  EXPECT_EQ(log().Count(LogType::Warning, "Tween: the start value is not of this tween's kind or not finite; ignored"),
            1u);
  // The refusal must also leave the lookup by target unchanged, not just write a log line.
  EXPECT_EQ(tweens().CountByTarget(&other), 0);
  // With the two frames above this makes exactly one second. Had the late delay been taken, v
  // would not have reached 10 yet.
  Step(8);
  EXPECT_EQ(v, 10.0f);
  EXPECT_EQ(t.localPosition(), Vector3(1, 0, 0));
}

}  // namespace
