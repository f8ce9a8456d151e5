// Killing, completing, pausing and finding tweens, and tweens whose target goes away.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/material.h"
#include "tests/platform/tween/tween_fixture.h"

namespace {

using engine::Ease;
using engine::LoopType;
using engine::Tween;
using engine::Vector3;
using tween_test::Holder;
using tween_test::TweenFixture;

using TweenSlots = TweenFixture;
using TweenKill = TweenFixture;
using TweenPause = TweenFixture;
using TweenQuery = TweenFixture;
using TweenTarget = TweenFixture;

// Five frames of 0.1 s take the linear tween from 0 to 5. After the plain kill, ten more frames
// run past the point where it would have ended, so a tween still stepping would show up as a
// changed value or a new mark.
TEST_F(TweenKill, WithoutCompletionTheValueStaysAndNothingIsCalled) {
  float v = 0;
  const Tween t = tweens()
                      .To(&v, 10.0f, 1.0f)
                      .WithEase(Ease::Linear)
                      .OnUpdated(Mark("update"))
                      .OnCompleted(Mark("complete"));
  Step(5);
  // The first five frames have already left update marks. They are dropped here so that any mark
  // found later can only come from the kill or from the frames after it.
  marks.clear();
  t.Kill();
  EXPECT_FALSE(t.IsAlive());
  Step(10);
  EXPECT_NEAR(v, 5.0f, 1e-4);
  EXPECT_TRUE(marks.empty());
}

// Each row takes the same linear tween from 0 to 10 over one second, shapes it with setUp, steps
// it part way and kills it with completion. The handle must be dead at once, the value must be the
// end of the last loop, and the callbacks must have run during the kill, not in a later frame.
TEST_F(TweenKill, WithCompletionLandsOnTheFinalLoopsEndAndCompletesOnce) {
  struct Case {
    const char* name;
    // Gets the finished tween and returns it with the row's loops, delay or pause. It runs before
    // the first step, so these settings still count.
    std::function<Tween(Tween)> setUp;
    // In frames of 0.1 s, so 15 is half way through the second loop and 25 half way through the
    // third.
    int framesBeforeKill;
    float value;
    std::vector<std::string> marks;  // after the kill
    // Written into the tweened float just before the kill, for the row that shows when the start
    // value is read. Empty leaves the float as the tween left it.
    std::optional<float> setBeforeKill = {};
  };
  // A tween that has already started gives one update for the jump to the end, then its
  // completion. Its start mark came in an earlier frame and has been cleared.
  const std::vector<std::string> updateThenComplete = {"update", "complete"};
  // Restart loops end at 10 whatever their count. Yoyo ends at 10 after an odd number of loops and
  // at 0 after an even one, so two loops give 0 and three give 10. Incremental adds the whole
  // distance each time, so three loops give 30. For endless loops the loop in progress counts as
  // the last: 15 frames of yoyo are in the second loop, giving 0, and 25 are in the third, giving
  // 10.
  const std::vector<Case> cases = {
      {"once, half way", [](Tween t) { return t; }, 5, 10, updateThenComplete},
      {"restart, first of three", [](Tween t) { return t.WithLoops(3); }, 5, 10, updateThenComplete},
      {"yoyo, first of two", [](Tween t) { return t.WithLoops(2, LoopType::Yoyo); }, 5, 0, updateThenComplete},
      {"yoyo, second of three", [](Tween t) { return t.WithLoops(3, LoopType::Yoyo); }, 15, 10, updateThenComplete},
      {"incremental, first of three", [](Tween t) { return t.WithLoops(3, LoopType::Incremental); }, 5, 30,
       updateThenComplete},
      // Endless loops end where the loop they are in would end.
      {"endless restart", [](Tween t) { return t.WithLoops(-1); }, 25, 10, updateThenComplete},
      {"endless yoyo, going back", [](Tween t) { return t.WithLoops(-1, LoopType::Yoyo); }, 15, 0, updateThenComplete},
      {"endless yoyo, going out", [](Tween t) { return t.WithLoops(-1, LoopType::Yoyo); }, 25, 10, updateThenComplete},
      {"endless incremental, third loop", [](Tween t) { return t.WithLoops(-1, LoopType::Incremental); }, 25, 30,
       updateThenComplete},
      // It starts and ends at once: its start value is read then (2), then it lands two loops on.
      {"still in its delay", [](Tween t) { return t.WithDelay(1.0f).WithLoops(2, LoopType::Incremental); }, 5, 18,
       {"start", "update", "complete"}, 2.0f},
      // Paused before its first step, so it had not started either.
      {"paused", [](Tween t) {
         // The handle is passed by value, but pausing through this copy pauses the tween itself.
         // The five frames then leave it at 0, and the kill has to start it, update it and
         // complete it.
         t.Pause();
         return t;
       }, 5, 10, {"start", "update", "complete"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    float v = 0;
    const Tween t = c.setUp(tweens()
                                .To(&v, 10.0f, 1.0f)
                                .WithEase(Ease::Linear)
                                .OnStarted(Mark("start"))
                                .OnUpdated(Mark("update"))
                                .OnCompleted(Mark("complete")));
    Step(c.framesBeforeKill);
    // Only the delayed row sets this. Half of its one-second delay has passed, so it reads 2 as
    // its start at the kill. The distance to 10 is 8, and two incremental loops give 2 + 8 + 8 =
    // 18; a start read when the tween was made would give 20.
    if (c.setBeforeKill) v = *c.setBeforeKill;
    // From here on the marks hold only what the kill itself causes, which is what each row lists.
    marks.clear();
    t.Kill(true);
    EXPECT_FALSE(t.IsAlive());
    EXPECT_NEAR(v, c.value, 1e-4);
    EXPECT_EQ(marks, c.marks);
    // One and a half seconds is longer than a loop, so a looping tween that had survived would
    // move the value or add marks before the second pair of checks.
    Step(15);
    EXPECT_NEAR(v, c.value, 1e-4);
    EXPECT_EQ(marks, c.marks);
    marks.clear();
  }
}

// Covers both ways a tween can be over: ended early by a completing kill, and run to its own end.
// In either case later kills, by handle, by id or for everything, must find nothing to complete
// again.
TEST_F(TweenKill, KillingTwiceOrAfterTheEndDoesNothing) {
  float v = 0;
  const Tween t = tweens().To(&v, 1.0f, 0.5f).WithId("fade").OnCompleted(Mark("complete"));
  Step(2);
  t.Kill(true);
  t.Kill(true);
  t.Kill();
  // The returned number is how many tweens were killed. The dead tween no longer answers to its
  // id, so it is 0.
  EXPECT_EQ(tweens().KillById("fade", true), 0);
  EXPECT_EQ(Count("complete"), 1u);

  // Starts from 1, where the completing kill left v, and reaches 0 by itself after five frames,
  // the whole of its 0.5 s.
  const Tween u = tweens().To(&v, 0.0f, 0.5f).OnCompleted(Mark("second"));
  Step(5);
  EXPECT_EQ(Count("second"), 1u);
  u.Kill(true);
  EXPECT_EQ(tweens().KillEverything(true), 0);
  EXPECT_EQ(Count("second"), 1u);
  EXPECT_EQ(v, 0.0f);
}

// Six tweens share targets and ids in overlapping ways, and the kills run in sequence. Each count
// depends on what the earlier kills removed, so changing their order changes the expected numbers.
TEST_F(TweenKill, ByIdAndByTargetReachOnlyTheirOwn) {
  Holder& a = MakeHolder("a");
  Holder& b = MakeHolder("b");
  float x = 0, y = 0;
  const Tween onA = tweens().To(&a.value, 1.0f, 1.0f).WithTarget(&a).WithId("rotation");
  // Carries a text id and a number id together; the second call does not replace the first, as it
  // does when both are text.
  const Tween onB = tweens().To(&b.value, 1.0f, 1.0f).WithTarget(&b).WithId("rotation").WithId(7);
  const Tween seven = tweens().To(&x, 1.0f, 1.0f).WithId(7);
  // Differs from the id killed below by one letter at the end, so matching by prefix would wrongly
  // take it.
  const Tween similar = tweens().To(&y, 1.0f, 1.0f).WithId("rotations");
  const Tween moveA = tweens().LocalPosition(&a.transform(), Vector3(1, 0, 0), 1.0f);
  const Tween renamed = tweens().To(&y, 1.0f, 1.0f).WithId("rotation").WithId("spin");
  Step(2);

  // Takes onA and onB. The tween renamed to spin has lost this id, and rotations is a different
  // one.
  EXPECT_EQ(tweens().KillById("rotation"), 2);
  EXPECT_FALSE(onA.IsAlive());
  EXPECT_FALSE(onB.IsAlive());
  EXPECT_TRUE(seven.IsAlive());
  EXPECT_TRUE(similar.IsAlive());
  EXPECT_TRUE(renamed.IsAlive()) << "its id was replaced";
  // onB also had the number 7 but died in the kill above, which leaves only the tween held by
  // seven.
  EXPECT_EQ(tweens().KillById(7), 1);
  EXPECT_FALSE(seven.IsAlive());
  // A game object stands for its transform, and a transform tween belongs to its transform.
  EXPECT_EQ(tweens().KillByTarget(&a.gameObject(), true), 1);
  EXPECT_FALSE(moveA.IsAlive());
  // The kill asked for completion, so the position is the end value although only two of ten
  // frames had run.
  EXPECT_EQ(a.transform().localPosition(), Vector3(1, 0, 0));
  // The one tween with b as its target was already killed through its id.
  EXPECT_EQ(tweens().KillByTarget(&b), 0);
  EXPECT_EQ(tweens().KillById("spin"), 1);
  // Of the six, only similar is left by now.
  EXPECT_EQ(tweens().KillEverything(), 1);
  EXPECT_FALSE(similar.IsAlive());
  EXPECT_EQ(tweens().AliveCount(), 0u);
}

// The endless loops would not complete by themselves, so these completions can come only from the
// kill. Each tween lands on the end of its first loop, at 1, 2 and 3, and the marks follow the
// order in which the tweens were made.
TEST_F(TweenKill, EverythingWithCompletionCompletesEachOnceInOrder) {
  float v[3] = {0, 0, 0};
  for (int i = 0; i < 3; ++i)
    tweens().To(&v[i], static_cast<float>(i + 1), 1.0f).WithLoops(-1).OnCompleted(Mark("c" + std::to_string(i)));
  Step(3);
  EXPECT_EQ(tweens().KillEverything(true), 3);
  EXPECT_EQ(marks, (std::vector<std::string>{"c0", "c1", "c2"}));
  EXPECT_EQ(v[0], 1.0f);
  EXPECT_EQ(v[2], 3.0f);
}

// Follows three tweens through pauses by text id, number id, target and handle. Paused frames must
// count towards neither the running time nor the delay, so each expected value follows from the
// unpaused frames alone.
TEST_F(TweenPause, PausedTweensKeepTheirPlaceInTimeUntilTheyPlay) {
  Holder& h = MakeHolder();
  float byName = 0, byNumber = 0, delayed = 0;
  const Tween named = tweens().To(&byName, 10.0f, 1.0f).WithEase(Ease::Linear).WithId("p").WithTarget(&h);
  tweens().To(&byNumber, 10.0f, 1.0f).WithEase(Ease::Linear).WithId(3);
  const Tween late = tweens().To(&delayed, 1.0f, 0.4f).WithEase(Ease::Linear).WithDelay(0.6f).WithId("p");
  Step(3);
  // The count is 2 because the tween still waiting in its delay is paused as well; 0.3 s of its
  // 0.6 s are then left.
  EXPECT_EQ(tweens().PauseById("p"), 2);
  EXPECT_EQ(tweens().PauseById(3), 1);
  EXPECT_TRUE(named.IsAlive());
  // A paused tween is still alive; it just does not count as running.
  EXPECT_FALSE(named.IsRunning());
  Step(5);
  EXPECT_NEAR(byName, 3.0f, 1e-4);
  EXPECT_NEAR(byNumber, 3.0f, 1e-4);
  EXPECT_EQ(tweens().PlayById("p"), 2);
  EXPECT_EQ(tweens().PlayById(3), 1);
  Step(2);
  EXPECT_NEAR(byName, 5.0f, 1e-4);
  EXPECT_NEAR(byNumber, 5.0f, 1e-4);
  EXPECT_FALSE(late.HasStarted()) << "0.1 s of its delay is still to come";
  // Stops only the tween that belongs to h. The delayed one shares its text id but not its target,
  // so it goes on in the next three frames.
  EXPECT_EQ(tweens().PauseByTarget(&h), 1);
  Step(3);
  EXPECT_NEAR(byName, 5.0f, 1e-4);
  EXPECT_NEAR(delayed, 0.5f, 1e-4) << "delay over 0.1 s later, then 0.2 s of 0.4";
  // Pausing is a state and not a count: after two pauses one play is enough. The next frame then
  // brings the tween to 0.3 s of its 0.4 s, which is 0.75.
  late.Pause();
  late.Pause();
  late.Play();
  Step(1);
  EXPECT_NEAR(delayed, 0.75f, 1e-4);
  EXPECT_EQ(tweens().PlayByTarget(&h), 1);
  Step(3);
  // Eight unpaused frames in all, 3 + 2 + 3, give 8 out of 10.
  EXPECT_NEAR(byName, 8.0f, 1e-4);
  EXPECT_FALSE(late.IsAlive());
  EXPECT_EQ(delayed, 1.0f);
}

// Two tweens belong to the component and one to its transform, and one of the component's is
// paused. The queries must keep component and transform apart and tell alive from running.
TEST_F(TweenQuery, CountListAndPresenceByTarget) {
  Holder& h = MakeHolder();
  Holder& idle = MakeHolder("idle");
  float a = 0, b = 0;
  const Tween first = tweens().To(&a, 1.0f, 1.0f).WithTarget(&h);
  const Tween second = tweens().LocalScale(&h.transform(), 2.0f, 0.5f);
  const Tween third = tweens().To(&b, 1.0f, 2.0f).WithTarget(&h);
  third.Pause();
  EXPECT_EQ(tweens().CountByTarget(&h), 2);
  // The second argument leaves out paused tweens, so only first is counted.
  EXPECT_EQ(tweens().CountByTarget(&h, true), 1);
  EXPECT_EQ(tweens().CountByTarget(&h.gameObject()), 1) << "the transform's tweens";
  EXPECT_EQ(tweens().ListByTarget(&h), (std::vector<Tween>{first, third}));
  EXPECT_TRUE(tweens().HasTweens(&h));
  EXPECT_FALSE(tweens().HasTweens(&idle));
  EXPECT_FALSE(tweens().HasTweens(nullptr));
  EXPECT_TRUE(tweens().ListByTarget(&idle).empty());
  Step(5);
  EXPECT_FALSE(second.IsAlive());
  EXPECT_FALSE(tweens().HasTweens(&h.transform()));
  Step(5);
  EXPECT_EQ(tweens().ListByTarget(&h), (std::vector<Tween>{third}));
  // The paused third tween is still listed above, but with the flag set it does not count.
  EXPECT_FALSE(tweens().HasTweens(&h, true));
}

TEST_F(TweenTarget, DestroyedTargetEndsItsTweensWithoutCallingBack) {
  // The tween writes into the holder itself: if it ran on after the holder was freed, the
  // sanitizer would stop the test.
  Holder& h = MakeHolder();
  // Outlives the holder. Its colour tween must still end with the holder, because the holder is
  // the target it was given.
  engine::Material material;
  tweens().To(&h.value, 10.0f, 1.0f).WithTarget(&h).OnUpdated(Mark("update")).OnCompleted(Mark("complete"));
  tweens().LocalScale(&h.transform(), 2.0f, 1.0f).OnCompleted(Mark("complete"));
  tweens().MaterialColor(&h, &material, engine::Color::black(), 1.0f).OnCompleted(Mark("complete"));
  Holder& survivor = MakeHolder("survivor");
  float kept = 0;
  // Shows that only the destroyed object's tweens are ended. It gets 3 + 1 + 10 frames, more than
  // its one second, so it finishes by itself and leaves the alive count at 0.
  tweens().To(&kept, 1.0f, 1.0f).WithTarget(&survivor);
  Step(3);
  world().Destroy(&h.gameObject());
  Step(1);  // the destroy takes effect at the end of this frame
  // Updates made before the destroy took effect are allowed; only those after it would be wrong.
  marks.clear();
  Step(10);
  EXPECT_TRUE(marks.empty());
  EXPECT_EQ(tweens().AliveCount(), 0u);
  EXPECT_EQ(kept, 1.0f);
}

// Destroying a component ends the tweens made for that component alone, while destroying a game
// object ends those made for the object. The transform tween has neither as its target and must
// run to its end.
TEST_F(TweenTarget, EachKindOfTargetEndsWithWhatItStandsFor) {
  Holder& h = MakeHolder();
  // Taken before the component is destroyed, since h can no longer be used when the position is
  // checked.
  engine::Transform& body = h.transform();
  engine::GameObject& go = world().CreateGameObject("object");
  float onComponent = 0, onObject = 0;
  const Tween byComponent = tweens().To(&onComponent, 1.0f, 1.0f).WithTarget(&h);
  const Tween onTransform = tweens().LocalPosition(&body, Vector3(1, 1, 1), 1.0f);
  const Tween byObject = tweens().To(&onObject, 1.0f, 1.0f).WithTarget(&go);
  Step(1);
  world().DestroyImmediate(&h);  // only the component goes
  EXPECT_FALSE(byComponent.IsAlive());
  EXPECT_TRUE(onTransform.IsAlive());
  world().DestroyImmediate(&go);
  EXPECT_FALSE(byObject.IsAlive());
  Step(10);
  EXPECT_FALSE(onTransform.IsAlive());
  EXPECT_EQ(body.localPosition(), Vector3(1, 1, 1));
}

// Makes its own world instead of using the fixture's, because the world has to be destroyed while
// the handle is still in use.
TEST(TweenHandle, ReadsAsDeadOnceItsWorldHasGone) {
  engine::ManualClock clock;
  float v = 0;
  Tween t;
  {
    engine::World w(clock);
    // No frame is ever stepped, so v stays 0 unless the completion is wrongly called, which would
    // make it -1.
    t = engine::Tweens(w).To(&v, 1.0f, 1.0f).OnCompleted([&v] { v = -1; });
    EXPECT_TRUE(t.IsAlive());
  }
  EXPECT_FALSE(t.IsAlive());
  t.Kill(true);
  // Settings on a handle whose world is gone must also do nothing, and must still return something
  // the next call can be chained to.
  t.WithEase(Ease::OutBack).Pause();
  EXPECT_EQ(v, 0.0f);
  EXPECT_FALSE(Tween().IsAlive());
}

// A freed slot is handed out again at once; the handle of the tween that had it must not reach
// the tween that has it now, with any call.
TEST_F(TweenSlots, AHandleStaysDeadWhenItsSlotIsReused) {
  float old = 0, now = 0;
  const Tween first = tweens().To(&old, 10.0f, 1.0f).OnCompleted(Mark("first"));
  first.Kill();
  std::vector<Tween> earlier = {first};
  // Three rounds put several generations of dead handles on one slot, so a handle must stay dead
  // after more than one reuse.
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    now = 0;
    const Tween next = tweens().To(&now, 10.0f, 1.0f).WithEase(Ease::Linear).OnCompleted(Mark("next"));
    ASSERT_EQ(next.Id().index, first.Id().index) << "the fixture must reuse the slot";
    for (const Tween& dead : earlier) {
      // The slot index is the same, so comparing handles has to take in more than the index.
      EXPECT_NE(dead, next);
      EXPECT_FALSE(dead.IsAlive());
      // Any of these settings reaching the live tween would show below: the delay or the pause
      // would hold it at 0, and the other ease would give 2.5 instead of 5.
      dead.WithDelay(5).WithLoops(3).WithEase(Ease::InQuad).Pause();
      dead.Kill(true);
    }
    EXPECT_TRUE(next.IsRunning());
    Step(5);
    EXPECT_NEAR(now, 5.0f, 1e-4) << "linear, no delay, not paused";
    EXPECT_EQ(next.LoopsPlayed(), 0);
    // Killed without completion, so marks stay empty, and its slot is free for the next round. The
    // handle then joins the dead ones.
    next.Kill();
    earlier.push_back(next);
  }
  EXPECT_EQ(old, 0.0f);
  EXPECT_TRUE(marks.empty());
}

// Two worlds hand out the same slots; a handle reaches only its own module's tween.
TEST(TweenHandle, ReachesOnlyItsOwnModule) {
  engine::ManualClock clock;
  engine::World a(clock), b(clock);
  float inA = 0, inB = 0;
  const Tween ta = engine::Tweens(a).To(&inA, 1.0f, 1.0f);
  const Tween tb = engine::Tweens(b).To(&inB, 1.0f, 1.0f);
  // Both ids must be equal for the test to mean anything: the handles can then differ only through
  // the module they belong to.
  ASSERT_EQ(ta.Id(), tb.Id());
  EXPECT_NE(ta, tb);
  ta.Kill();
  EXPECT_FALSE(ta.IsAlive());
  EXPECT_TRUE(tb.IsAlive());
  EXPECT_EQ(engine::Tweens(b).AliveCount(), 1u);
}

}  // namespace
