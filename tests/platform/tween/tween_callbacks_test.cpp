// Callbacks: their order, and callbacks that start, kill and complete tweens (their own included)
// while the module is stepping, completing or killing.

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "tests/platform/tween/tween_fixture.h"

namespace {

using engine::Ease;
using engine::LoopType;
using engine::Tween;
using tween_test::Holder;
using tween_test::TweenFixture;

using TweenCallbacks = TweenFixture;

// n must not be negative, as the cast would turn it into a huge count.
std::vector<std::string> Repeat(const std::string& s, int n) { return std::vector<std::string>(static_cast<std::size_t>(n), s); }
// Takes its first list by value and extends that copy, so calls can be nested and the caller's
// lists stay as they were.
std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST_F(TweenCallbacks, StartThenEveryStepThenCompleteOnce) {
  float v = 0;
  tweens()
      .To(&v, 1.0f, 0.5f)
      .WithDelay(0.2f)
      .OnStarted(Mark("start"))
      .OnUpdated(Mark("update"))
      .OnCompleted(Mark("complete"));
  // The first frame, at 0.1 s, still lies within the delay, so not even the start is reported.
  Step(1);
  EXPECT_TRUE(marks.empty());
  Step(10);
  // Started at 0.2 s with a first step at its start value, then one step a frame up to 0.7 s.
  EXPECT_EQ(marks, Join(Join({"start"}, Repeat("update", 6)), {"complete"}));
}

TEST_F(TweenCallbacks, ATweenKilledFromItsOwnCallbackNeverCallsAgain) {
  struct Case {
    const char* name;
    std::string killIn;  // "start", "update" (on its third call) or "complete"
    bool complete;
    std::vector<std::string> marks;
    float value;
  };
  // A frame is a tenth of the tween and moves the value by 1, so a kill in the third update leaves
  // 3. Completing jumps to 10 from wherever the tween was; killing leaves the value where it
  // stood.
  const std::vector<Case> cases = {
      {"start, killed", "start", false, {"start"}, 0},
      {"start, completed", "start", true, {"start", "update", "complete"}, 10},
      {"update, killed", "update", false, {"start", "update", "update", "update"}, 3},
      // The running update callback is not called again for the final step.
      {"update, completed", "update", true, {"start", "update", "update", "update", "complete"}, 10},
      {"complete, killed", "complete", false, Join(Join({"start"}, Repeat("update", 10)), {"complete"}), 10},
      {"complete, completed", "complete", true, Join(Join({"start"}, Repeat("update", 10)), {"complete"}), 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    marks.clear();
    float v = 0;
    Tween self;
    int updates = 0;
    // Takes self by reference because the handle is assigned after the callbacks are built. They
    // run during Step, when it already points at the tween.
    auto maybeKill = [&](const std::string& where) {
      marks.push_back(where);
      if (where == c.killIn) self.Kill(c.complete);
    };
    self = tweens()
               .To(&v, 10.0f, 1.0f)
               .WithEase(Ease::Linear)
               .StartingAt(0.0f)
               .OnStarted([&] { maybeKill("start"); })
               .OnUpdated([&] {
                 // In the update cases the third call alone may kill; the first two just leave
                 // their mark. In the other cases maybeKill matches nothing here and marks too, so
                 // each update is counted once either way.
                 if (++updates == 3 || c.killIn != "update") {
                   maybeKill("update");
                 } else {
                   marks.push_back("update");
                 }
               })
               .OnCompleted([&] { maybeKill("complete"); });
    Step(20);
    EXPECT_EQ(marks, c.marks);
    EXPECT_NEAR(v, c.value, 1e-4);
    EXPECT_FALSE(self.IsAlive());
    EXPECT_EQ(tweens().AliveCount(), 0u);
  }
}

TEST_F(TweenCallbacks, TweensStartedInCallbacksRunFromTheNextFrameWithTheirWholeDuration) {
  float first = 0, second = 0, fromStart = 0, fromUpdate = 0;
  bool madeInUpdate = false;
  Tween next, early;
  const Tween t = tweens()
                      .To(&first, 1.0f, 0.5f)
                      .WithEase(Ease::Linear)
                      .OnStarted([&] { early = tweens().To(&fromStart, 1.0f, 0.3f).WithEase(Ease::Linear); })
                      .OnUpdated([&] {
                        // Without this guard every update would start another tween, and the count
                        // of finished ones would no longer be 1.
                        if (madeInUpdate) return;
                        madeInUpdate = true;
                        tweens().To(&fromUpdate, 1.0f, 0.1f).OnCompleted(Mark("update-made done"));
                      })
                      .OnCompleted([&] {
                        next = tweens().To(&second, 1.0f, 0.5f).WithEase(Ease::Linear).OnCompleted(Mark("next done"));
                      });
  Step(1);
  EXPECT_EQ(fromStart, 0.0f) << "made during the step: not moved in it";
  EXPECT_EQ(fromUpdate, 0.0f);
  Step(1);
  // Made in frame 1 and first moved in frame 2, by a whole frame: 0.1 of its 0.3 s.
  EXPECT_NEAR(fromStart, 0.1f / 0.3f, 1e-4);
  EXPECT_EQ(Count("update-made done"), 1u) << "0.1 s tween made in frame 1 ends in frame 2";
  Step(3);
  EXPECT_FALSE(t.IsAlive()) << "its slot may be reused by the next tween; its handle still reads dead";
  ASSERT_TRUE(next.IsAlive());
  // The first tween ended in frame 5 and started this one then, so it hasn't moved yet. Four more
  // frames bring it to 0.4 / 0.5 = 0.8, the fifth to its end.
  EXPECT_EQ(second, 0.0f);
  Step(4);
  EXPECT_NEAR(second, 0.8f, 1e-4);
  EXPECT_EQ(Count("next done"), 0u);
  Step(1);
  EXPECT_EQ(Count("next done"), 1u);
  EXPECT_EQ(second, 1.0f);
}

TEST_F(TweenCallbacks, ACallbackKillsOrCompletesTweensLaterInTheSameFrame) {
  float a = 0, b = 0, c = 0;
  // Declared ahead of the first tween because its callback names them; both are assigned before
  // any frame runs.
  Tween tb, tc;
  int aUpdates = 0;
  tweens().To(&a, 1.0f, 1.0f).OnUpdated([&] {
    if (++aUpdates == 3) {
      tb.Kill();
      tc.Kill(true);
    }
  });
  tb = tweens().To(&b, 1.0f, 1.0f).WithEase(Ease::Linear).OnUpdated(Mark("b")).OnCompleted(Mark("b done"));
  tc = tweens().To(&c, 5.0f, 1.0f).OnUpdated(Mark("c")).OnCompleted(Mark("c done"));
  Step(10);
  // b and c step after a within a frame: by the third frame a has stopped them first.
  EXPECT_EQ(Count("b"), 2u);
  // Two steps of 0.1 each. A plain kill leaves the value there, while the completed c jumps to its
  // end value.
  EXPECT_NEAR(b, 0.2f, 1e-4);
  EXPECT_EQ(Count("b done"), 0u);
  EXPECT_EQ(Count("c"), 3u) << "two steps, then the completing one";
  EXPECT_EQ(Count("c done"), 1u);
  EXPECT_EQ(c, 5.0f);
}

TEST_F(TweenCallbacks, CompletingByTargetWhileCompletionsKillAndCompleteOthers) {
  Holder& h = MakeHolder();
  float v[4] = {0, 0, 0, 0};
  Tween t[4];
  t[0] = tweens().To(&v[0], 1.0f, 1.0f).WithTarget(&h).OnCompleted([&] {
    marks.push_back("c0");
    t[1].Kill();                         // comes next in the list: must be skipped
    tweens().CompleteByTarget(&h);       // nested: completes t[2] and t[3] now
  });
  t[1] = tweens().To(&v[1], 1.0f, 1.0f).WithTarget(&h).OnCompleted(Mark("c1"));
  t[2] = tweens().To(&v[2], 1.0f, 1.0f).WithTarget(&h).OnCompleted([&] {
    marks.push_back("c2");
    t[2].Kill(true);                     // itself, already ended
    t[3].Kill(true);                     // already being completed by the nested call
  });
  t[3] = tweens().To(&v[3], 1.0f, 1.0f).WithTarget(&h).OnCompleted(Mark("c3"));
  Step(2);
  // The outer call counts t[0] alone: t[1] was killed, and the nested call had already finished
  // t[2] and t[3] when the outer one came to them.
  EXPECT_EQ(tweens().CompleteByTarget(&h), 1) << "the others were completed or killed by callbacks";
  // Each completion is marked once, although t[2] and t[3] are asked to complete from several
  // places.
  EXPECT_EQ(marks, (std::vector<std::string>{"c0", "c2", "c3"}));
  EXPECT_NE(v[1], 1.0f);
  EXPECT_EQ(v[3], 1.0f);
  EXPECT_EQ(tweens().AliveCount(), 0u);
}

TEST_F(TweenCallbacks, ASetterThatKillsItsOwnTweenIsNotCalledAgain) {
  int sets = 0;
  Tween self;
  self = tweens().To([] { return 0.0f; },
                     [&](float) {
                       // Completing would normally write the end value through the setter. The
                       // setter is already running, so that write is left out and the count stays
                       // at 2.
                       if (++sets == 2) self.Kill(true);
                     },
                     1.0f, 1.0f);
  Tween fromGetter;
  // The kill reaches the tween because the start value is read during a step, when fromGetter has
  // been assigned. Once the getter returns, the value must not go on to the setter.
  auto killingGetter = [&] {
    fromGetter.Kill();
    return engine::Vector3();
  };
  fromGetter = tweens().To(killingGetter, [&](engine::Vector3) { marks.push_back("set"); }, engine::Vector3(1, 1, 1), 1.0f);
  Step(10);
  EXPECT_EQ(sets, 2);
  EXPECT_FALSE(self.IsAlive());
  EXPECT_FALSE(fromGetter.IsAlive());
  EXPECT_TRUE(marks.empty());
}

TEST_F(TweenCallbacks, AThrowingCallbackIsLoggedAndTheTweenGoesOn) {
  float v = 0;
  int updates = 0;
  tweens()
      .To(&v, 1.0f, 0.5f)
      .OnUpdated([&] {
        // The count goes up before the throw, so just the second update fails. The tween still
        // gets all five updates of its 0.5 s and completes.
        if (++updates == 2) throw std::runtime_error("update went wrong");
      })
      .OnCompleted(Mark("complete"));
  Step(5);
  EXPECT_EQ(log().Count(engine::LogType::Exception, "update went wrong"), 1u);
  EXPECT_EQ(updates, 5);
  EXPECT_EQ(Count("complete"), 1u);
  EXPECT_EQ(v, 1.0f);
}

TEST_F(TweenCallbacks, ACallbackThatDestroysTheTargetEndsTheTweenAtTheFramesEnd) {
  Holder& h = MakeHolder();
  int updates = 0;
  tweens()
      .To(&h.value, 1.0f, 1.0f)
      .WithTarget(&h)
      .OnUpdated([&] {
        // The tween ends without a completion, unlike one killed with true. No check reads h
        // afterwards, as its game object is destroyed by then.
        if (++updates == 2) world().Destroy(&h.gameObject());
      })
      .OnCompleted(Mark("complete"));
  Step(10);
  EXPECT_EQ(updates, 2);
  EXPECT_TRUE(marks.empty());
  EXPECT_EQ(tweens().AliveCount(), 0u);
}

}  // namespace
