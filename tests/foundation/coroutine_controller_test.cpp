// CoroutineController: keyed starts, refusals and overrides, how and in which order a keyed
// routine reports its end, the delayed actions, and the worker that hosts them all.

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/coroutine_controller.h"
#include "foundation/coroutine_worker.h"
#include "platform/core/clock.h"
#include "platform/core/log.h"
#include "platform/core/world.h"
#include "tests/foundation/foundation_state.h"
#include "tests/support/world_fixture.h"

namespace controller_test {

using TovanCoroutine::CoroutineController;
using TovanCoroutine::CoroutineWorker;
using TovanCoroutine::TovCoroutinePtr;

// Points at the running test's list. The routines and the event handlers are static or capture no
// fixture, so they reach the list through this pointer; while it is null, their records are
// dropped.
std::vector<std::string>* g_calls = nullptr;
void Record(const std::string& s) {
  if (g_calls != nullptr) g_calls->push_back(s);
}

// The names matter: a routine started without a key is registered under its qualified name without
// the colons, so `Procedures::Forever` gets the key "ProceduresForever". Renaming the struct or a
// function changes the keys and log texts expected below. Names are passed by value because the
// coroutine frame must own them after the caller's temporary is gone.
struct Procedures {
  // Steps are recorded; each waits one frame.
  static engine::Routine Count(std::string name, int steps) {
    // The yield comes after each record, so a routine of n steps needs n + 1 frames: the last one
    // resumes it past the final yield and lets it end.
    for (int i = 0; i < steps; ++i) {
      Record(name + " step " + std::to_string(i));
      co_yield nullptr;
    }
  }
  // "step 1" is the telltale: it appears if the routine is resumed after its wait, and stays
  // absent if it was stopped meanwhile.
  static engine::Routine WaitThenStep(std::string name, double seconds) {
    Record(name + " step 0");
    co_yield engine::WaitForSecondsRealtime(seconds);
    Record(name + " step 1");
  }
  static engine::Routine Forever() {
    for (;;) co_yield nullptr;
  }
  // Yields once before throwing, so the exception arises in a later frame, when the routine is
  // registered and hosted, and not inside the call that starts it.
  static engine::Routine Throws() {
    co_yield nullptr;
    throw std::runtime_error("bad step");
  }
};

const std::string kAlready =
    "[CoroutineController] : Coroutine ALREADY exists! Key: ProceduresForever\n"
    "Hint: You can override it or if you want multiple instances then give this coroutine a key!";

class CoroutineControllerTest : public testing_support::WorldFixture {
 protected:
  // Leftovers of earlier tests are reset before the handlers are added. The started and finished
  // events go into the same list as the steps and the onFinished calls, which lets the tests check
  // the order between them.
  CoroutineControllerTest() {
    testing_support::ResetFoundationState();
    g_calls = &calls;
    TovanLog::TovLog::IsDebugModeOn = true;
    CoroutineController::CoroutineStarted.Subscribe([](const TovCoroutinePtr& h) { Record("Started " + h->Key); });
    CoroutineController::CoroutineFinished.Subscribe([](const TovCoroutinePtr& h, bool stopped) {
      Record("Finished " + h->Key + (stopped ? " stopped" : " completed"));
    });
  }
  ~CoroutineControllerTest() override {
    // Cleared first, so that whatever the reset ends records nothing. The base fixture is
    // destroyed after `calls`, and a routine ending that late must not write through a dangling
    // pointer.
    g_calls = nullptr;
    testing_support::ResetFoundationState();
  }
  // Empties the list while returning it, so each expectation covers what happened since the
  // previous call.
  std::vector<std::string> Take() { return std::exchange(calls, {}); }
  static std::function<void(bool)> OnFinished(std::string name) {
    return [name](bool stopped) { Record(name + " onFinished " + (stopped ? "true" : "false")); };
  }
  // The worker's own list of keys, checked beside the controller's registry because the two have
  // to agree.
  std::vector<std::string> ActiveKeys() { return CoroutineWorker::Instance()->ActiveCoroutines; }

  std::vector<std::string> calls;
};

TEST_F(CoroutineControllerTest, SecondStartOfAProcedureWithoutKeyIsRefused) {
  CoroutineController::StartCoroutine(Procedures::Forever());
  CoroutineController::StartCoroutine(Procedures::Forever(), false, OnFinished("second"));
  EXPECT_EQ(log().Count(engine::LogType::Error, kAlready), 1u);
  // The routine passed here is never run; its name is used to find the key, which is why a fresh
  // object matches the one started above.
  EXPECT_TRUE(CoroutineController::IsCoroutineRunning(Procedures::Forever()));
  EXPECT_TRUE(CoroutineController::IsCoroutineRunning("ProceduresForever"));
  RunFrames(3);
  EXPECT_EQ(Take(), (std::vector<std::string>{"Started ProceduresForever"}));  // no onFinished for the refused one
  EXPECT_EQ(ActiveKeys(), (std::vector<std::string>{"ProceduresForever"}));
}

TEST_F(CoroutineControllerTest, KeyedRoutineStartsOneFrameLateAndReportsItsEndInOrder) {
  // Starting announces the routine at once but runs none of its code. Two steps then take three
  // frames: step 0, step 1, and the end, where the routine's own onFinished is called before the
  // shared Finished event.
  CoroutineController::StartCoroutine(Procedures::Count("r", 2), "k", false, OnFinished("r"));
  EXPECT_EQ(Take(), (std::vector<std::string>{"Started k"}));
  EXPECT_EQ(ActiveKeys(), (std::vector<std::string>{"k"}));
  RunFrames(1);
  EXPECT_EQ(Take(), (std::vector<std::string>{"r step 0"}));
  RunFrames(1);
  EXPECT_EQ(Take(), (std::vector<std::string>{"r step 1"}));
  EXPECT_TRUE(CoroutineController::IsCoroutineRunning("k"));
  RunFrames(1);
  EXPECT_EQ(Take(), (std::vector<std::string>{"r onFinished false", "Finished k completed"}));
  EXPECT_FALSE(CoroutineController::IsCoroutineRunning("k"));
  EXPECT_TRUE(ActiveKeys().empty());
  EXPECT_TRUE(CoroutineController::Coroutines().empty());
}

TEST_F(CoroutineControllerTest, OverrideStopsTheOldRoutineFirst) {
  CoroutineController::StartCoroutine(Procedures::WaitThenStep("old", 1.0), "k", false, OnFinished("old"));
  RunFrames(2);  // old is now in its one-second wait
  Take();
  // The override reports the old routine as stopped and the new one as started within this call.
  // The old onFinished is missing at this point, because it has to wait for the old routine's
  // pending wait.
  CoroutineController::StartCoroutine(Procedures::Count("new", 3), "k", true, OnFinished("new"));
  EXPECT_EQ(Take(), (std::vector<std::string>{"Finished k stopped", "Started k"}));
  RunFrames(3);
  EXPECT_EQ(Take(), (std::vector<std::string>{"new step 0", "new step 1", "new step 2"}));
  // The old onFinished comes when its pending wait runs out, and its procedure never goes on.
  RunSeconds(1.0);
  const auto seen = Take();
  EXPECT_NE(std::find(seen.begin(), seen.end(), "old onFinished true"), seen.end());
  EXPECT_EQ(std::find(seen.begin(), seen.end(), "old step 1"), seen.end());
  // The late Finished of the stopped handle leaves the new registration alone.
  EXPECT_EQ(std::count(seen.begin(), seen.end(), "Finished k completed"), 1);
  // When the old wait runs out, the new routine has long completed and freed the key. This error
  // would show that the late ending tried to remove a key that is no longer registered.
  EXPECT_EQ(log().CountContaining("does NOT exist"), 0u);
}

TEST_F(CoroutineControllerTest, StopByKey) {
  CoroutineController::StartCoroutine(Procedures::WaitThenStep("r", 0.5), "k", false, OnFinished("r"));
  RunFrames(1);
  Take();
  // Stopping splits the end in two: the Finished event and the release of the key come at once,
  // while onFinished follows when the half-second wait is over. Code that reuses the key must
  // expect the old onFinished to arrive after the new start.
  CoroutineController::StopCoroutine("k");
  EXPECT_EQ(Take(), (std::vector<std::string>{"Finished k stopped"}));
  EXPECT_FALSE(CoroutineController::IsCoroutineRunning("k"));
  EXPECT_TRUE(ActiveKeys().empty());
  CoroutineController::StartCoroutine(Procedures::Count("again", 1), "k");  // the key is free again
  EXPECT_EQ(Take(), (std::vector<std::string>{"Started k"}));
  RunSeconds(0.6);
  const auto seen = Take();
  EXPECT_NE(std::find(seen.begin(), seen.end(), "r onFinished true"), seen.end());
  EXPECT_EQ(std::find(seen.begin(), seen.end(), "r step 1"), seen.end());
}

TEST_F(CoroutineControllerTest, UnknownKeysAreReported) {
  CoroutineController::StartCoroutine(Procedures::Forever(), "stays");
  CoroutineController::StopCoroutine("nothing");
  CoroutineController::StopCoroutine(engine::Routine{});  // none: not even a report
  EXPECT_EQ(log().Count(engine::LogType::Error, "[CoroutineController] : Coroutine does NOT exist! Key: nothing"), 1u);
  // Counting all errors, not just the expected text, is what proves that the empty routine added
  // none.
  EXPECT_EQ(log().Messages(engine::LogType::Error).size(), 1u);
  EXPECT_TRUE(CoroutineController::IsCoroutineRunning("stays"));
  EXPECT_FALSE(CoroutineController::IsCoroutineRunning("nothing"));
}

TEST_F(CoroutineControllerTest, NoneRoutineRegistersUnderTheEmptyKeyAndCompletes) {
  // A routine without a procedure is accepted rather than refused. It passes through the whole
  // cycle, and its first frame ends it as completed, so onFinished gets false.
  CoroutineController::StartCoroutine(engine::Routine{}, false, OnFinished("none"));
  EXPECT_TRUE(CoroutineController::IsCoroutineRunning(""));
  RunFrames(1);
  EXPECT_EQ(Take(), (std::vector<std::string>{"Started ", "none onFinished false", "Finished  completed"}));
  EXPECT_FALSE(CoroutineController::IsCoroutineRunning(""));
}

TEST_F(CoroutineControllerTest, HandleStopEndsTheRoutineButKeepsTheKey) {
  CoroutineController::StartCoroutine(Procedures::Forever(), false, OnFinished("f"));
  // Takes a copy of the handle, so it stays usable whatever happens to the registry entry.
  const TovCoroutinePtr handle = CoroutineController::Coroutines().at("ProceduresForever");
  // Stopping through the handle bypasses the controller. The routine ends and onFinished gets
  // true, but no Finished event is raised and the key stays registered. The key then counts as not
  // running and yet refuses the next start without an override, so `StopCoroutine` is the call to
  // use when the key should become free.
  handle->Stop();
  EXPECT_FALSE(CoroutineController::IsCoroutineRunning("ProceduresForever"));
  RunFrames(2);
  EXPECT_EQ(Take(), (std::vector<std::string>{"Started ProceduresForever", "f onFinished true"}));
  CoroutineController::StartCoroutine(Procedures::Forever());
  EXPECT_EQ(log().Count(engine::LogType::Error, kAlready), 1u);
  EXPECT_EQ(ActiveKeys(), (std::vector<std::string>{"ProceduresForever"}));
}

TEST_F(CoroutineControllerTest, DoAfterGivenTimeCountsRealOrGameTime) {
  int real = 0, scaled = 0;
  // Game time stands still from here on, so whatever fires before the scale is restored must have
  // counted real time.
  SetTimeScale(0);
  CoroutineController::DoAfterGivenTime(2, [&] { ++real; });
  // The same two seconds counted in game time. With the scale at 0, the 7.1 seconds that pass in
  // the first part add nothing to it, and the full wait is still due once the scale is back at 1.
  CoroutineController::DoAfterGivenTime(2, [&] { ++scaled; }, std::nullopt, false, false);
  RunSeconds(1.9);
  EXPECT_EQ(real, 0);
  RunSeconds(0.2);
  EXPECT_EQ(real, 1);
  RunSeconds(5);
  EXPECT_EQ(scaled, 0);
  SetTimeScale(1);
  RunSeconds(2.1);
  EXPECT_EQ(scaled, 1);
  EXPECT_EQ(real, 1);
  EXPECT_TRUE(Take().empty());  // unkeyed: no registry, no events
}

TEST_F(CoroutineControllerTest, KeyedDelayedActionsFollowTheKeyedRules) {
  int fired = 0;
  CoroutineController::DoAfterGivenTime(1, [&] { ++fired; }, "delay");
  // Would add 10 if it ran, so the final count of 1 shows that the first action fired alone and
  // that the second was not merely delayed.
  TovanCoroutine::ActionExtensions::DoAfterGivenTime([&] { fired += 10; }, 1, "delay");  // refused
  EXPECT_EQ(log().CountContaining("Coroutine ALREADY exists! Key: delay"), 1u);
  EXPECT_TRUE(CoroutineController::IsCoroutineRunning("delay"));
  RunSeconds(1.1);
  EXPECT_EQ(fired, 1);
  EXPECT_EQ(Take(), (std::vector<std::string>{"Started delay", "Finished delay completed"}));
}

TEST_F(CoroutineControllerTest, DoAfterFixedUpdateWaitsOneFixedStepOfRealTime) {
  world().time().SetFixedDeltaTime(0.1);
  int fired = 0;
  SetTimeScale(0);  // no fixed step happens at all; the wait is only its length
  CoroutineController::DoAfterFixedUpdate([&] { ++fired; });
  // Five frames make 0.095 seconds, just short of the 0.1 second step; the sixth brings the total
  // to 0.114 and fires the action. The wait is measured from the call, not from the first frame.
  RunFrames(5, 0.019);
  EXPECT_EQ(fired, 0);
  RunFrames(1, 0.019);
  EXPECT_EQ(fired, 1);
}

TEST_F(CoroutineControllerTest, DoAfterConditionWaitsForThePredicate) {
  bool ready = false;
  int fired = 0;
  // The condition is polled as frames run, so the action fires in the first frame after the flag
  // is set, not when it is set.
  CoroutineController::DoAfterCondition([&] { return ready; }, [&] { ++fired; });
  CoroutineController::DoAfterCondition([&] { return ready; });  // no action: just waits
  RunFrames(3);
  EXPECT_EQ(fired, 0);
  ready = true;
  RunFrames(1);
  EXPECT_EQ(fired, 1);
}

TEST_F(CoroutineControllerTest, KeyedDirectFormsReplaceARoutineUnderTheirKey) {
  bool never = false;
  int fired = 0;
  CoroutineController::DoAfterCondition([&] { return never; }, [&] { fired += 100; }, "gmRemoteSettingsInitialization");
  // In contrast to the refused ActionExtensions call in an earlier test, this one takes over the
  // key. No frame has run yet, so the first routine is stopped before it ever tests its condition.
  // A count of 1 rather than 101 confirms that its action was dropped.
  CoroutineController::DoAfterFixedUpdate([&] { ++fired; }, "gmRemoteSettingsInitialization", false);
  EXPECT_EQ(CoroutineController::Coroutines().size(), 1u);
  RunSeconds(0.1);
  EXPECT_EQ(fired, 1);
  EXPECT_EQ(Take(), (std::vector<std::string>{"Started gmRemoteSettingsInitialization",
                                              "Finished gmRemoteSettingsInitialization stopped",
                                              "Started gmRemoteSettingsInitialization",
                                              "Finished gmRemoteSettingsInitialization completed"}));
  EXPECT_EQ(log().CountContaining("does NOT exist"), 0u);
}

TEST_F(CoroutineControllerTest, MissingActionsAreRefused) {
  // Each call lacks the function it cannot do without: the action for the two timed forms, the
  // predicate for the condition. A condition without an action is valid, as another test shows.
  // The refusal happens before registration, so the key "k" is not taken.
  CoroutineController::DoAfterGivenTime(1, nullptr);
  CoroutineController::DoAfterFixedUpdate(nullptr, "k");
  CoroutineController::DoAfterCondition(nullptr, [] {});
  EXPECT_EQ(log().Messages(engine::LogType::Error).size(), 3u);
  EXPECT_TRUE(CoroutineController::Coroutines().empty());
  // Gives a wrongly scheduled routine the chance to call its empty function, which would throw and
  // show up here.
  RunFrames(2);
}

TEST_F(CoroutineControllerTest, ThrowingKeyedRoutineIsLoggedAndFreesItsKey) {
  CoroutineController::StartCoroutine(Procedures::Throws(), false, OnFinished("t"));
  // The first frame reaches the yield and the second throws. For listeners a failure looks like a
  // normal end, with stopped false and "completed"; the exception shows only in the log, under the
  // routine's qualified name instead of its key.
  RunFrames(3);
  EXPECT_EQ(log().Count(engine::LogType::Exception, "Routine Procedures::Throws threw: bad step"), 1u);
  EXPECT_EQ(Take(), (std::vector<std::string>{"Started ProceduresThrows", "t onFinished false",
                                              "Finished ProceduresThrows completed"}));
  EXPECT_TRUE(CoroutineController::Coroutines().empty());
}

TEST_F(CoroutineControllerTest, WorkerPersistsAndComesBackWhenDestroyed) {
  world().RegisterScene("Other", [](engine::World&) {});
  CoroutineWorker* worker = CoroutineWorker::Instance();
  ASSERT_NE(worker, nullptr);
  EXPECT_EQ(worker->gameObject().name(), "_CoroutineWorker");
  CoroutineController::StartCoroutine(Procedures::Count("r", 3), "k");
  // Loading a scene replaces its objects, but the worker is persistent, so the same instance goes
  // on hosting the routine until its third step.
  world().LoadScene("Other");
  EXPECT_EQ(CoroutineWorker::Instance(), worker);
  RunFrames(3);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "r step 2"), 1);  // scene loads do not end routines
  // The `worker` pointer is dead after this. Asking for the instance again creates a new
  // persistent worker instead of returning the destroyed one, so callers should not hold on to the
  // pointer.
  world().DestroyImmediate(&worker->gameObject());
  CoroutineWorker* again = CoroutineWorker::Instance();
  ASSERT_NE(again, nullptr);
  EXPECT_TRUE(again->gameObject().IsPersistent());
}

TEST_F(CoroutineControllerTest, ExtensionFormsForward) {
  TovanCoroutine::EnumeratorExtensions::StartCoroutine(Procedures::Forever(), "x");
  EXPECT_TRUE(CoroutineController::IsCoroutineRunning("x"));
  // When a key is given, it decides: the routine passed along has another name and was never
  // started, yet "x" is stopped. The calls below leave the key out and are matched by the
  // routine's name.
  TovanCoroutine::EnumeratorExtensions::StopCoroutine(Procedures::Count("ignored", 1), "x");
  EXPECT_FALSE(CoroutineController::IsCoroutineRunning("x"));
  TovanCoroutine::EnumeratorExtensions::StartCoroutine(Procedures::Forever());
  TovanCoroutine::EnumeratorExtensions::StopCoroutine(Procedures::Forever());
  EXPECT_FALSE(CoroutineController::IsCoroutineRunning("ProceduresForever"));
}

// No world at all: nothing can host a routine, so every keyed form refuses and registers nothing.
class CoroutineControllerWithoutWorldTest : public ::testing::Test {
 protected:
  CoroutineControllerWithoutWorldTest() {
    testing_support::ResetFoundationState();
    TovanLog::TovLog::IsDebugModeOn = true;
    // The handler captures the fixture, so the subscription must not outlive it; the reset in the
    // destructor belongs to this.
    CoroutineController::CoroutineStarted.Subscribe(
        [this](const TovCoroutinePtr& h) { calls.push_back("Started " + h->Key); });
  }
  ~CoroutineControllerWithoutWorldTest() override { testing_support::ResetFoundationState(); }

  engine::LogCapture log;
  std::vector<std::string> calls;
};

TEST_F(CoroutineControllerWithoutWorldTest, KeyedStartsAreRefusedAndLeaveTheKeyFree) {
  // The whole test rests on this: a world left over from elsewhere would let the starts succeed.
  ASSERT_EQ(engine::World::Current(), nullptr);
  int fired = 0;
  // Shares its counter with the delayed actions below, so one check at the end covers both. A
  // refused start must call neither its action nor onFinished.
  const auto onFinished = [&](bool) { ++fired; };
  struct Case {
    const char* key;
    std::function<void()> start;
  };
  // Each key must match the one its call registers, since it completes the expected error text.
  // The second call passes none, so its entry holds the key derived from the routine's name.
  const Case cases[] = {
      {"start", [&] { CoroutineController::StartCoroutine(Procedures::Forever(), "start", false, onFinished); }},
      {"ProceduresForever", [&] { CoroutineController::StartCoroutine(Procedures::Forever(), true, onFinished); }},
      {"delay", [&] { CoroutineController::DoAfterGivenTime(1, [&] { ++fired; }, "delay"); }},
      {"fixed", [&] { CoroutineController::DoAfterFixedUpdate([&] { ++fired; }, "fixed"); }},
      {"condition", [&] { CoroutineController::DoAfterCondition([] { return true; }, [&] { ++fired; }, "condition"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    log.Clear();
    c.start();
    const std::string refused = "[CoroutineController] : Coroutine can NOT be started without a world! Key: ";
    EXPECT_EQ(log.Count(engine::LogType::Error, refused + c.key), 1u);
    EXPECT_FALSE(CoroutineController::IsCoroutineRunning(c.key));
    // The count stays at 0 because the refused start registered nothing; a half-finished
    // registration would turn this second refusal into a key collision.
    c.start();  // the refusal left nothing behind that a second start would collide with
    EXPECT_EQ(log.CountContaining("ALREADY exists"), 0u);
  }
  EXPECT_TRUE(CoroutineController::Coroutines().empty());
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(fired, 0);

  // Once there is a world, the same key starts and runs.
  engine::ManualClock clock;
  // Creating the world is enough for the controller to find it. The clock is declared first, so it
  // outlives the world that uses it.
  engine::World world(clock);
  CoroutineController::StartCoroutine(Procedures::Count("r", 1), "start", false, onFinished);
  EXPECT_TRUE(CoroutineController::IsCoroutineRunning("start"));
  for (int i = 0; i < 3; ++i) {
    clock.Advance(1.0 / 60);
    world.Step();
  }
  // The first frame runs the one step, the second ends the routine, and the third is to spare. The
  // single count is the onFinished call; the step itself leaves no trace, as this fixture does not
  // set `g_calls`.
  EXPECT_EQ(fired, 1);
  EXPECT_EQ(calls, (std::vector<std::string>{"Started start"}));
}

}  // namespace controller_test
