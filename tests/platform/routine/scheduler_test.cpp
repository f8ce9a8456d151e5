// The routine scheduler: when each kind of wait resumes within the frame, what ends a routine,
// and that an ended routine is never advanced again.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/routine/scheduler.h"
#include "tests/support/world_fixture.h"

namespace {

using engine::Routine;
using engine::RoutineHandle;

// Points at the calls vector of the live fixture and is null otherwise, in which case Record drops
// the entry.
std::vector<std::string>* g_calls = nullptr;
void Record(const std::string& s) {
  if (g_calls != nullptr) g_calls->push_back(s);
}

// Off by default so that tests can list a frame's calls without the fixed steps; the one test that
// needs them turns it on.
bool g_recordFixed = false;

// Its hooks leave marks in the call list, so the position of a routine's own entries shows at
// which stage of the frame it was resumed.
class Host : public engine::Component {
 protected:
  void Update() override { Record("Update"); }
  void LateUpdate() override { Record("LateUpdate"); }
  void FixedUpdate() override {
    if (g_recordFixed) Record("FixedUpdate");
  }
};

// Counts live instances, to see a routine's locals destroyed with its frame.
struct Alive {
  explicit Alive(int& n) : count(&n) { ++*count; }
  ~Alive() { --*count; }
  int* count;
};

class RoutineTest : public testing_support::WorldFixture {
 protected:
  // g_calls must be set before the frame runs, and the list is cleared after it, so each test
  // begins with a started host and no entries from its first frame.
  RoutineTest() {
    g_calls = &calls;
    host = &world().CreateGameObject("host").AddComponent<Host>();
    RunFrames(1);  // the host starts
    calls.clear();
  }
  // Runs before the base fixture is torn down and before calls is destroyed, so hooks fired after
  // this point find a null pointer rather than a dead vector. The fixed-step flag is a global and
  // would otherwise carry over into the next test.
  ~RoutineTest() override {
    g_calls = nullptr;
    g_recordFixed = false;
  }
  // Empties the list as it returns it, so each expectation covers only what happened since the
  // previous Take.
  std::vector<std::string> Take() { return std::exchange(calls, {}); }

  std::vector<std::string> calls;
  Host* host;
};

// Records before each wait and once after the last: with steps 2 and name "r" the entries are
// "r0", "r1", "r end". With steps 0 it ends without yielding. The name is taken by value so that
// it lives in the coroutine frame across the waits, and the wait function is called anew for each
// step.
Routine Steps(std::string name, engine::Instruction (*wait)(), int steps) {
  for (int i = 0; i < steps; ++i) {
    Record(name + std::to_string(i));
    co_yield wait();
  }
  Record(name + " end");
}

TEST_F(RoutineTest, FirstStepRunsAtOnceAndNextFrameAfterUpdate) {
  const RoutineHandle h = engine::StartRoutine(*host, Steps("r", [] { return engine::Instruction(nullptr); }, 2));
  EXPECT_EQ(Take(), (std::vector<std::string>{"r0"}));
  EXPECT_TRUE(h.IsRunning());
  RunFrames(1, 0.001);
  EXPECT_EQ(Take(), (std::vector<std::string>{"Update", "r1", "LateUpdate"}));
  RunFrames(1, 0.001);
  EXPECT_EQ(Take(), (std::vector<std::string>{"Update", "r end", "LateUpdate"}));
  EXPECT_FALSE(h.IsRunning());
  EXPECT_EQ(world().Module<engine::RoutineScheduler>().RunningCount(), 0u);
}

TEST_F(RoutineTest, RoutineStartedInUpdateWaitsUntilTheNextFrame) {
  class Starter : public engine::Component {
   public:
    engine::Instruction (*wait)() = nullptr;

   protected:
    void Update() override {
      // Update runs every frame; without the flag the second frame would start another routine and
      // add a second "u0".
      if (started_) return;
      started_ = true;
      // The first step runs inside this call, in the middle of the Update stage, which is why "u0"
      // comes between "Update" and "LateUpdate". The resume stage of the same frame is still
      // ahead, and the new routine must sit it out.
      engine::StartRoutine(*this, Steps("u", wait, 1));
    }
    bool started_ = false;
  };
  // Neither a zero wait nor a frame wait begun in Update is over within this frame.
  for (auto wait : {+[] { return engine::Instruction(engine::WaitForSeconds(0)); },
                    +[] { return engine::Instruction(nullptr); }}) {
    // The unary plus turns each lambda into a plain function pointer, which gives the braced list
    // a single element type to loop over.
    auto& starter = world().CreateGameObject().AddComponent<Starter>();
    starter.wait = wait;
    RunFrames(1, 0.001);
    EXPECT_EQ(Take(), (std::vector<std::string>{"Update", "u0", "LateUpdate"}));
    RunFrames(1, 0.001);
    EXPECT_EQ(Take(), (std::vector<std::string>{"Update", "u end", "LateUpdate"}));
    world().DestroyImmediate(&starter.gameObject());
  }
}

TEST_F(RoutineTest, EachWaitResumesInItsPlaceOfTheFrame) {
  g_recordFixed = true;
  struct Case {
    const char* name;
    engine::Instruction (*wait)();
    std::vector<std::string> nextFrame;  // the frame after the start, 0.02 s long
  };
  // In these lists only the place of "x end" changes: after FixedUpdate, after Update or after
  // LateUpdate. Both timed waits last exactly one 0.02 s frame, so a wait also counts as over when
  // the elapsed time just equals it.
  const Case cases[] = {
      {"frame", [] { return engine::Instruction(nullptr); }, {"FixedUpdate", "Update", "x end", "LateUpdate"}},
      {"fixed", [] { return engine::Instruction(engine::WaitForFixedUpdate{}); },
       {"FixedUpdate", "x end", "Update", "LateUpdate"}},
      {"end of frame", [] { return engine::Instruction(engine::WaitForEndOfFrame{}); },
       {"FixedUpdate", "Update", "LateUpdate", "x end"}},
      {"seconds", [] { return engine::Instruction(engine::WaitForSeconds(0.02)); },
       {"FixedUpdate", "Update", "x end", "LateUpdate"}},
      {"realtime", [] { return engine::Instruction(engine::WaitForSecondsRealtime(0.02)); },
       {"FixedUpdate", "Update", "x end", "LateUpdate"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    engine::StartRoutine(*host, Steps("x", c.wait, 1));
    // Takes the first step out of the list, so that the next comparison holds one whole frame and
    // nothing else.
    EXPECT_EQ(Take(), (std::vector<std::string>{"x0"}));
    RunFrames(1, 0.02);
    EXPECT_EQ(Take(), c.nextFrame);
  }
}

TEST_F(RoutineTest, ScaledWaitsStopWithTimeAndRealWaitsDoNot) {
  int scaled = 0, real = 0;
  auto scaledWait = [](int& n) -> Routine {
    co_yield engine::WaitForSeconds(2);
    ++n;
  };
  auto realWait = [](int& n) -> Routine {
    co_yield engine::WaitForSecondsRealtime(2);
    ++n;
  };
  engine::StartRoutine(*host, scaledWait(scaled));
  engine::StartRoutine(*host, realWait(real));
  // Both waits are already pending when time stops, so the change must reach waits in progress and
  // not just new ones.
  SetTimeScale(0);
  RunSeconds(1.9);
  EXPECT_EQ(real, 0);
  // Brings the real time to 2.1 s, past the 2 s wait, although game time has not moved.
  RunSeconds(0.2);
  EXPECT_EQ(real, 1);
  RunSeconds(10);
  EXPECT_EQ(scaled, 0);
  SetTimeScale(1);
  // About 12 s passed while time stood still. That the scaled wait is still pending after another
  // 1.9 s shows that none of them counted; the next 0.2 s end it.
  RunSeconds(1.9);
  EXPECT_EQ(scaled, 0);
  RunSeconds(0.2);
  EXPECT_EQ(scaled, 1);
}

TEST_F(RoutineTest, ConditionsAreTestedOncePerFrameFromTheNextFrame) {
  int tests = 0;
  bool open = false;
  // The captures live in the closure object, not in the coroutine frame, so gate is a named local
  // that outlasts the routine rather than a temporary.
  auto gate = [&]() -> Routine {
    co_yield engine::WaitUntil([&] {
      ++tests;
      return open;
    });
    Record("through");
    co_yield engine::WaitWhile([&] { return open; });
    Record("closed again");
  };
  engine::StartRoutine(*host, gate());
  // Starting runs the body up to the yield but does not test the condition, so three frames later
  // the count is exactly 3.
  EXPECT_EQ(tests, 0);
  RunFrames(3);
  EXPECT_EQ(tests, 3);
  open = true;
  // The fourth test succeeds and the routine goes on to the WaitWhile in the same step. That
  // second condition holds while open is true, so the next two frames pass without an entry.
  RunFrames(1);
  EXPECT_EQ(tests, 4);
  RunFrames(2);
  open = false;
  RunFrames(1);
  auto seen = Take();
  // Drops the host's hooks; searching for "Update" matches "LateUpdate" as well.
  seen.erase(std::remove_if(seen.begin(), seen.end(), [](const std::string& s) { return s.find("Update") != std::string::npos; }),
             seen.end());
  EXPECT_EQ(seen, (std::vector<std::string>{"through", "closed again"}));
}

TEST_F(RoutineTest, CustomWaitObjectsKeepWaitingUntilTheySayNot) {
  struct Countdown : engine::CustomYieldInstruction {
    explicit Countdown(int n) : left(n) {}
    // Decrements before comparing, so Countdown(n) ends on its n-th test. With 3 the tests leave
    // 2, 1 and 0, and the third returns false.
    bool keepWaiting() override { return --left > 0; }
    int left;
  };
  auto shared = std::make_shared<Countdown>(2);
  bool byValue = false, byPointer = false;
  auto a = [&]() -> Routine {
    co_yield Countdown(3);
    byValue = true;
  };
  auto b = [&]() -> Routine {
    // Yields the pointer, so the scheduler polls the very object the test holds, while the other
    // routine hands over a Countdown of its own.
    co_yield shared;
    byPointer = true;
  };
  engine::StartRoutine(*host, a());
  engine::StartRoutine(*host, b());
  RunFrames(2);
  EXPECT_FALSE(byValue);
  EXPECT_TRUE(byPointer);
  // Starting from 2, zero means exactly two tests, one a frame, made on the shared object and not
  // on a copy.
  EXPECT_EQ(shared->left, 0);
  RunFrames(1);
  EXPECT_TRUE(byValue);
}

TEST_F(RoutineTest, NestedRoutineRunsToItsEndFirst) {
  auto inner = []() -> Routine {
    Record("inner 0");
    co_yield nullptr;
    Record("inner 1");
  };
  auto outer = [&]() -> Routine {
    Record("outer 0");
    // The inner routine takes its first step within the outer one's step, so "inner 0" is recorded
    // before StartRoutine returns, with no frame lost on the way in.
    co_yield inner();
    Record("outer 1");  // same step as the inner end
    co_yield nullptr;
    Record("outer 2");
  };
  engine::StartRoutine(*host, outer());
  EXPECT_EQ(Take(), (std::vector<std::string>{"outer 0", "inner 0"}));
  RunFrames(1);
  EXPECT_EQ(Take(), (std::vector<std::string>{"Update", "inner 1", "outer 1", "LateUpdate"}));
  RunFrames(1);
  EXPECT_EQ(Take(), (std::vector<std::string>{"Update", "outer 2", "LateUpdate"}));
}

TEST_F(RoutineTest, WaitingForAStartedRoutineEndsWhenItEndsForAnyReason) {
  auto forever = []() -> Routine {
    for (;;) co_yield nullptr;
  };
  auto waiter = [](RoutineHandle other) -> Routine {
    co_yield other;
    Record("other is over");
  };
  const RoutineHandle other = engine::StartRoutine(*host, forever());
  engine::StartRoutine(*host, waiter(other));
  RunFrames(3);
  // Three frames with an Update and a LateUpdate each; an early resume of the waiter would add a
  // seventh entry.
  EXPECT_EQ(Take().size(), 6u);  // only the host's hooks
  // The stop comes between frames, but the waiter is not resumed on the spot: it goes on at its
  // usual place after the next Update.
  engine::StopRoutine(other);
  RunFrames(1);
  EXPECT_EQ(Take(), (std::vector<std::string>{"Update", "other is over", "LateUpdate"}));
}

TEST_F(RoutineTest, StoppedRoutineIsNeverAdvancedAndItsLocalsAreFreed) {
  int alive = 0, steps = 0;
  auto counting = [&]() -> Routine {
    // The guard lives in the coroutine frame. The loop has no exit, so alive can return to 0 only
    // when the frame itself is destroyed.
    Alive guard(alive);
    for (;;) {
      ++steps;
      co_yield engine::WaitForSeconds(1);
    }
  };
  const RoutineHandle h = engine::StartRoutine(*host, counting());
  EXPECT_EQ(alive, 1);
  engine::StopRoutine(h);
  // Checked before another frame runs: stopping a suspended routine frees its locals at once, not
  // at the next update.
  EXPECT_EQ(alive, 0);
  EXPECT_FALSE(h.IsRunning());
  // Long enough for the 1 s wait to have expired several times, so a leftover timer entry would
  // show up as a second step.
  RunSeconds(3);
  EXPECT_EQ(steps, 1);
  engine::StopRoutine(h);  // again: nothing
}

TEST_F(RoutineTest, RoutineMayStopItselfDuringItsStep) {
  RoutineHandle self;
  int steps = 0;
  auto selfStopping = [&]() -> Routine {
    for (;;) {
      // The handle exists only once StartRoutine has returned, and the first step runs before
      // that. Yielding first puts the stop into a later step, when self is filled in.
      co_yield nullptr;
      ++steps;
      engine::StopRoutine(self);
      Record("after stop");  // the step finishes; nothing after its next yield runs
    }
  };
  self = engine::StartRoutine(*host, selfStopping());
  RunFrames(3);
  EXPECT_EQ(steps, 1);
  EXPECT_FALSE(self.IsRunning());
}

TEST_F(RoutineTest, HostDestroyedOrDeactivatedEndsItsRoutines) {
  struct Case {
    const char* name;
    void (*end)(engine::GameObject&);
    int steps;  // a destroy waits for the end of the frame, so the routine steps once more
  };
  // The start makes step 1 and the first frame step 2. Deactivating takes effect at once, leaving
  // 2, also when only the parent is switched off. A destroy lets the next frame make step 3 first.
  const Case cases[] = {
      {"destroyed", [](engine::GameObject& g) { engine::Destroy(g); }, 3},
      {"deactivated", [](engine::GameObject& g) { g.SetActive(false); }, 2},
      {"parent deactivated", [](engine::GameObject& g) { g.transform().parent()->gameObject().SetActive(false); }, 2},
      {"component destroyed", [](engine::GameObject& g) { engine::Destroy(g.GetComponent<Host>()); }, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto& parent = world().CreateGameObject("parent");
    auto& object = world().CreateGameObject("object");
    object.transform().SetParent(&parent.transform());
    auto& h = object.AddComponent<Host>();
    int steps = 0, alive = 0;
    // Takes the counters as reference parameters, which the coroutine frame keeps, so they must
    // outlive the routine; here they are locals of the same loop pass.
    auto loop = [](int& n, int& a) -> Routine {
      Alive guard(a);
      for (;;) {
        ++n;
        co_yield nullptr;
      }
    };
    const RoutineHandle handle = engine::StartRoutine(h, loop(steps, alive));
    RunFrames(1);
    c.end(object);
    RunFrames(3);
    EXPECT_EQ(steps, c.steps);
    EXPECT_EQ(alive, 0);
    EXPECT_FALSE(handle.IsRunning());
    world().DestroyImmediate(&parent);
  }
}

TEST_F(RoutineTest, InactiveHostRefusesToStart) {
  auto& off = world().CreateGameObject("off");
  auto& h = off.AddComponent<Host>();
  off.SetActive(false);
  auto never = []() -> Routine {
    // On an active host the first step would run inside StartRoutine, so an empty call list proves
    // that the body was never entered.
    Record("ran");
    co_return;
  };
  EXPECT_FALSE(engine::StartRoutine(h, never()).IsRunning());
  EXPECT_TRUE(Take().empty());
  EXPECT_EQ(log().CountContaining("couldn't be started because the game object 'off' is inactive"), 1u);
  // This host is active, so the refusal comes from the empty routine alone. It too yields a handle
  // that is not running, along with its own log message.
  EXPECT_FALSE(engine::StartRoutine(*host, Routine{}).IsRunning());
  EXPECT_EQ(log().CountContaining("it is none"), 1u);
}

TEST_F(RoutineTest, ThrowingRoutineIsLoggedAndEnds) {
  int alive = 0;
  auto thrower = [&]() -> Routine {
    Alive guard(alive);
    co_yield nullptr;
    throw std::runtime_error("broken step");
  };
  auto outer = [&]() -> Routine {
    // The exception starts in the nested routine but ends the whole chain: the outer one does not
    // resume after this yield, and one failure gives one log entry.
    co_yield thrower();
    Record("never");
  };
  const RoutineHandle h = engine::StartRoutine(*host, outer());
  // The first frame throws; the second shows that nothing of the chain is left to resume.
  RunFrames(2);
  EXPECT_FALSE(h.IsRunning());
  EXPECT_EQ(alive, 0);
  EXPECT_EQ(log().Messages(engine::LogType::Exception).size(), 1u);
  EXPECT_EQ(log().CountContaining("threw: broken step"), 1u);
  const auto seen = Take();
  EXPECT_EQ(std::count(seen.begin(), seen.end(), "never"), 0);
}

TEST_F(RoutineTest, ThrowingConditionIsLoggedAndEndsTheRoutine) {
  auto r = []() -> Routine {
    // The return type must be spelled out, since a body that only throws would be deduced as void.
    // Here the exception comes out of the condition, while the routine itself is suspended, and
    // must end it just as one from its body does.
    co_yield engine::WaitUntil([]() -> bool { throw std::runtime_error("bad condition"); });
    Record("never");
  };
  const RoutineHandle h = engine::StartRoutine(*host, r());
  RunFrames(2);
  EXPECT_FALSE(h.IsRunning());
  EXPECT_EQ(log().CountContaining("threw: bad condition"), 1u);
}

TEST_F(RoutineTest, RoutineStartingAndStoppingOthersDuringItsStep) {
  RoutineHandle victim;
  int victimSteps = 0;
  auto victimLoop = [&]() -> Routine {
    for (;;) {
      ++victimSteps;
      co_yield nullptr;
    }
  };
  auto boss = [&]() -> Routine {
    // Lets StartRoutine return and the victim be started before the boss acts; without this wait
    // the victim handle would still be empty.
    co_yield nullptr;
    engine::StopRoutine(victim);
    // With zero steps each of these runs to its end inside StartRoutine, so a hundred routines
    // come and go while the boss is still in the middle of its own step.
    for (int i = 0; i < 100; ++i) engine::StartRoutine(*host, Steps("s", [] { return engine::Instruction(nullptr); }, 0));
    Record("boss done");
  };
  engine::StartRoutine(*host, boss());  // queued before the victim, so it runs first each frame
  victim = engine::StartRoutine(*host, victimLoop());
  RunFrames(2);
  // The one step is from its start. In the next frame the boss stops it before its turn comes.
  EXPECT_EQ(victimSteps, 1);
  EXPECT_EQ(world().Module<engine::RoutineScheduler>().RunningCount(), 0u);
}

// Steps forever, one frame at a time, counting its steps; its locals count as alive.
Routine Loop(int& steps, int& alive) {
  Alive guard(alive);
  for (;;) {
    ++steps;
    co_yield nullptr;
  }
}

TEST_F(RoutineTest, EndedRoutineHandleStaysEndedWhenANewRoutineTakesItsSlot) {
  enum class End { Returned, Stopped, Threw };
  for (const End end : {End::Returned, End::Stopped, End::Threw}) {
    SCOPED_TRACE(static_cast<int>(end));
    // The captureless lambda is created anew in each pass; fail is a parameter, so it is kept in
    // the coroutine frame across the wait.
    auto oneFrame = [](bool fail) -> Routine {
      co_yield nullptr;
      if (fail) throw std::runtime_error("over");
    };
    const RoutineHandle old = engine::StartRoutine(*host, oneFrame(end == End::Threw));
    ASSERT_TRUE(old.IsRunning());
    if (end == End::Stopped) {
      engine::StopRoutine(old);
    } else {
      RunFrames(1);
    }
    ASSERT_FALSE(old.IsRunning());

    // The freed slot goes to the next routine; the old handle must not see it.
    int steps = 0, alive = 0;
    bool wentOn = false;
    auto waitsForOld = [](RoutineHandle ended, int& n, int& a, bool& on) -> Routine {
      co_yield ended;  // over: goes on at once, rather than waiting for whoever holds the slot now
      on = true;
      co_yield Loop(n, a);
    };
    const RoutineHandle fresh = engine::StartRoutine(*host, waitsForOld(old, steps, alive, wentOn));
    // True as soon as StartRoutine returns, with no frame run: waiting for an ended routine costs
    // no time.
    EXPECT_TRUE(wentOn);
    EXPECT_TRUE(fresh.IsRunning());
    EXPECT_FALSE(old.IsRunning());
    EXPECT_FALSE(old == fresh);
    engine::StopRoutine(old);  // a stale stop leaves the slot's new routine alone
    RunFrames(2);
    EXPECT_TRUE(fresh.IsRunning());
    // One step during the start, through the nested Loop, and one in each of the two frames.
    EXPECT_EQ(steps, 3);
    // The guard belongs to the nested Loop, so alive reaching 0 shows that stopping the outer
    // routine also destroys the one it waits for.
    engine::StopRoutine(fresh);
    EXPECT_EQ(alive, 0);
  }
  // The fresh routine waits for a handle whose slot it now holds itself. If handles were matched
  // by slot alone, it would appear to be waiting for itself.
  EXPECT_EQ(log().CountContaining("waits for itself"), 0u);
}

// A routine that waits a frame, then something else, then frames again: the frames after the
// other wait are single frames again, and each step comes exactly when its wait is over.
TEST_F(RoutineTest, FrameWaitsAroundAnotherWaitEachTakeOneFrame) {
  struct Case {
    const char* name;
    engine::Instruction (*wait)(engine::World&, Host&);
    std::int64_t frames;  // how many frames the other wait takes (0: later in the same frame)
  };
  // With 0.02 s frames a 0.05 s wait is still short after two frames (0.04) and over after the
  // third (0.06), hence 3. The end-of-frame wait finishes later in the frame it began in, hence 0.
  const Case cases[] = {
      {"seconds", [](engine::World&, Host&) { return engine::Instruction(engine::WaitForSeconds(0.05)); }, 3},
      {"realtime", [](engine::World&, Host&) { return engine::Instruction(engine::WaitForSecondsRealtime(0.05)); }, 3},
      {"fixed step", [](engine::World&, Host&) { return engine::Instruction(engine::WaitForFixedUpdate{}); }, 1},
      {"end of frame", [](engine::World&, Host&) { return engine::Instruction(engine::WaitForEndOfFrame{}); }, 0},
      {"condition",
       [](engine::World& world, Host&) {
         // Worked out when the wait is created, so the two frames count from the step that yields
         // it. The condition is called long after this function has returned, which is why it
         // holds copies of the number and the pointer.
         const std::int64_t until = world.time().FrameCount() + 2;
         engine::World* w = &world;
         return engine::Instruction(engine::WaitUntil([w, until] { return w->time().FrameCount() >= until; }));
       },
       2},
      {"nested routine",
       [](engine::World&, Host&) {
         return engine::Instruction([]() -> Routine {
           co_yield nullptr;
           co_yield nullptr;
         }());
       },
       2},
      {"started routine",
       [](engine::World&, Host& h) {
         // The new routine takes its first step right here, inside the waiting routine's step, and
         // ends two frames later. The waiter is expected to go on in that same frame.
         return engine::Instruction(engine::StartRoutine(h, []() -> Routine {
           co_yield nullptr;
           co_yield nullptr;
         }()));
       },
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::int64_t> stepFrames;
    // Captures nothing and takes references, so the world, the case and the vector must live until
    // the routine ends, which the frames run below ensure.
    auto steps = [](engine::World& w, Host& h, const Case& which, std::vector<std::int64_t>& at) -> Routine {
      auto now = [&w] { return w.time().FrameCount(); };
      at.push_back(now());
      co_yield nullptr;
      at.push_back(now());
      co_yield which.wait(w, h);
      at.push_back(now());
      co_yield nullptr;
      at.push_back(now());
      co_yield engine::WaitForNextFrame{};
      at.push_back(now());
    };
    const std::int64_t start = world().time().FrameCount();
    const RoutineHandle h = engine::StartRoutine(*host, steps(world(), *host, c, stepFrames));
    // The routine needs c.frames + 3 frames: one before the other wait and two after it. The extra
    // frame would expose a step too many.
    RunFrames(static_cast<int>(c.frames) + 4, 0.02);
    // For "seconds" the steps fall at start, +1, +4, +5 and +6. For "end of frame" they fall at
    // +0, +1, +1, +2 and +3: two steps share a frame, yet the frame wait that follows still lasts
    // until the next one.
    const std::vector<std::int64_t> expected = {start, start + 1, start + 1 + c.frames, start + 2 + c.frames,
                                                start + 3 + c.frames};
    EXPECT_EQ(stepFrames, expected);
    EXPECT_FALSE(h.IsRunning());
  }
}

TEST_F(RoutineTest, RoutinesEndedBetweenFramesAreNeverResumed) {
  struct Case {
    const char* name;
    void (*end)(engine::World&, engine::GameObject&);
  };
  const Case cases[] = {
      {"host destroyed", [](engine::World& w, engine::GameObject& g) { w.DestroyImmediate(&g); }},
      {"host deactivated", [](engine::World&, engine::GameObject& g) { g.SetActive(false); }},
      {"all stopped", [](engine::World&, engine::GameObject& g) { engine::StopAllRoutines(*g.GetComponent<Host>()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto& doomed = world().CreateGameObject("doomed");
    auto& doomedHost = doomed.AddComponent<Host>();
    int doomedSteps = 0, keptSteps = 0, freshSteps = 0, alive = 0;
    for (int i = 0; i < 3; ++i) engine::StartRoutine(doomedHost, Loop(doomedSteps, alive));
    const RoutineHandle kept = engine::StartRoutine(*host, Loop(keptSteps, alive));
    RunFrames(1);
    // Every routine now waits in the list for the next frame; three of them end outside a frame.
    c.end(world(), doomed);
    // Only the kept routine's guard is left, before any further frame: all three ways of ending
    // free the routines immediately.
    EXPECT_EQ(alive, 1);
    // New routines take the freed slots and frames at once.
    std::vector<RoutineHandle> fresh;
    for (int i = 0; i < 3; ++i) fresh.push_back(engine::StartRoutine(*host, Loop(freshSteps, alive)));
    RunFrames(2);
    // Three routines with two steps each, one at the start and one in the single frame before the
    // end. Any resume through a stale list entry would raise this.
    EXPECT_EQ(doomedSteps, 6);
    // One step at the start, one in the first frame and two in the last two, so the routine queued
    // behind the doomed ones loses no turn.
    EXPECT_EQ(keptSteps, 4);
    EXPECT_EQ(freshSteps, 9);  // the first step and one a frame
    EXPECT_TRUE(kept.IsRunning());
    engine::StopAllRoutines(*host);
    EXPECT_EQ(alive, 0);
    // In the first case the object is already gone and the reference must not be used again. The
    // std::string makes this a comparison of text rather than of pointers.
    if (std::string(c.name) != "host destroyed") world().DestroyImmediate(&doomed);
  }
  EXPECT_EQ(world().Module<engine::RoutineScheduler>().RunningCount(), 0u);
}

TEST_F(RoutineTest, RoutineStoppedFurtherDownTheFrameIsSkippedWhileANewOneTakesItsFrame) {
  int victimSteps = 0, freshSteps = 0, alive = 0;
  // Both handles are captured by reference and filled in later: victim by the test after the boss
  // has started, fresh by the boss itself.
  RoutineHandle victim, fresh;
  auto boss = [&]() -> Routine {
    co_yield nullptr;
    engine::StopRoutine(victim);  // queued after this one in the same frame
    fresh = engine::StartRoutine(*host, Loop(freshSteps, alive));
  };
  engine::StartRoutine(*host, boss());
  victim = engine::StartRoutine(*host, Loop(victimSteps, alive));
  RunFrames(1);
  EXPECT_EQ(victimSteps, 1);
  EXPECT_EQ(freshSteps, 1);  // its first step only: it waits for the next frame like any other
  // Only the fresh loop's guard remains; the victim's was destroyed in the middle of the frame,
  // although its turn was still to come.
  EXPECT_EQ(alive, 1);
  RunFrames(2);
  EXPECT_EQ(victimSteps, 1);
  // The first step plus one in each of the two frames.
  EXPECT_EQ(freshSteps, 3);
  EXPECT_TRUE(fresh.IsRunning());
  engine::StopRoutine(fresh);
  EXPECT_EQ(alive, 0);
}

// Each live frame keeps its own memory: locals written before a wait read the same after it, for
// small frames, frames of a few hundred bytes and frames beyond a kilobyte, while others of the
// same sizes end and start around them.
template <std::size_t N>
Routine Keeper(unsigned char seed, int& intact, int& broken) {
  std::array<unsigned char, N> data;
  for (unsigned char round = 0; round < 3; ++round) {
    // Each round writes a new pattern, so bytes left over from the round before would be noticed
    // too.
    data.fill(static_cast<unsigned char>(seed + round));
    co_yield nullptr;
    // The sum is an int while the stored byte was cast, so seed + round must stay within 255. The
    // largest used here is 114 + 2 = 116.
    const bool same = std::all_of(data.begin(), data.end(), [&](unsigned char b) { return b == seed + round; });
    ++(same ? intact : broken);
  }
}

TEST_F(RoutineTest, FramesOfEverySizeKeepTheirLocalsAcrossWaits) {
  int intact = 0, broken = 0;
  std::vector<RoutineHandle> handles;
  for (unsigned char seed = 0; seed < 30; ++seed) {
    handles.push_back(engine::StartRoutine(*host, Keeper<8>(seed, intact, broken)));
    handles.push_back(engine::StartRoutine(*host, Keeper<300>(seed, intact, broken)));
    handles.push_back(engine::StartRoutine(*host, Keeper<3000>(seed, intact, broken)));
  }
  RunFrames(1);
  // Sizes repeat every three handles and this takes every second one, so all sizes are hit: 45 of
  // the 90 stop, 15 of each size.
  for (std::size_t i = 0; i < handles.size(); i += 2) engine::StopRoutine(handles[i]);
  // These 45 go in beside the survivors. Their bytes run from 100 to 116 and the old ones from 0
  // to 31, so memory shared by mistake between an old and a new frame cannot look intact.
  for (unsigned char seed = 100; seed < 115; ++seed) {
    engine::StartRoutine(*host, Keeper<8>(seed, intact, broken));
    engine::StartRoutine(*host, Keeper<300>(seed, intact, broken));
    engine::StartRoutine(*host, Keeper<3000>(seed, intact, broken));
  }
  // New routines need three frames for their three checks and survivors two more, so one frame is
  // to spare.
  RunFrames(4);
  EXPECT_EQ(broken, 0);
  EXPECT_EQ(intact, 45 * 1 + 45 * 3 + 45 * 3);  // the stopped after one check, the others to their end
  EXPECT_EQ(world().Module<engine::RoutineScheduler>().RunningCount(), 0u);
}

}  // namespace
