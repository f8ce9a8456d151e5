// The frame order of component hooks and module phases, pinned by components that record every
// call they receive.

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/world_fixture.h"

namespace {

using engine::Phase;

// Where Record writes. It points at the running fixture's list and is null otherwise, in which
// case Record drops the entry.
std::vector<std::string>* g_calls = nullptr;

void Record(const std::string& s) {
  if (g_calls != nullptr) g_calls->push_back(s);
}

// Writes "label.Hook" for each call, so a single list shows the order across hooks, components and
// phases.
class Recorder : public engine::Component {
 public:
  explicit Recorder(std::string label) : label_(std::move(label)) {}
  std::string label_;

 protected:
  void Awake() override { Record(label_ + ".Awake"); }
  void OnEnable() override { Record(label_ + ".OnEnable"); }
  void Start() override { Record(label_ + ".Start"); }
  void FixedUpdate() override { Record(label_ + ".FixedUpdate"); }
  void Update() override { Record(label_ + ".Update"); }
  void LateUpdate() override { Record(label_ + ".LateUpdate"); }
  void OnDisable() override { Record(label_ + ".OnDisable"); }
  void OnDestroy() override { Record(label_ + ".OnDestroy"); }
};

class PhaseRecorder : public engine::WorldModule {
 public:
  explicit PhaseRecorder(engine::World&) {}
  void OnPhase(Phase phase) override {
    // Indexed by the numeric value of the phase, so the names must stand in the order of the
    // enumerators, with values 0 to 6. A new phase needs its name at the matching place.
    static const char* names[] = {"Input", "Physics", "FixedRoutines", "Routines", "Tweens", "Render", "EndOfFrame"};
    Record(std::string("phase.") + names[static_cast<int>(phase)]);
  }
};

class LifecycleTest : public testing_support::WorldFixture {
 protected:
  LifecycleTest() { g_calls = &calls; }
  // Runs before `calls` and the base fixture are destroyed. A hook called during the rest of the
  // teardown then finds a null pointer instead of a dead list.
  ~LifecycleTest() override { g_calls = nullptr; }
  // Returns the calls since the last Take and leaves the list empty, so each expectation covers
  // just the steps between two Takes.
  std::vector<std::string> Take() { return std::exchange(calls, {}); }
  std::vector<std::string> calls;
};

TEST_F(LifecycleTest, FrameRunsHooksAndPhasesInOrder) {
  // Asking for the module is what adds it to the world; without this no phase entries would be
  // recorded.
  world().Module<PhaseRecorder>();
  auto& go = world().CreateGameObject("a");
  go.AddComponent<Recorder>("a");
  EXPECT_EQ(Take(), (std::vector<std::string>{"a.Awake", "a.OnEnable"}));

  // 0.02 s: exactly one fixed step. Start comes after the fixed steps, so the first frame has no
  // FixedUpdate for a component that has not started.
  RunFrames(1, 0.02);
  EXPECT_EQ(Take(), (std::vector<std::string>{"phase.Input", "phase.Physics", "phase.FixedRoutines", "a.Start",
                                              "a.Update", "phase.Routines", "phase.Tweens", "a.LateUpdate",
                                              "phase.Render", "phase.EndOfFrame"}));
  // Another 0.02 s gives one more fixed step. The component has started by now, so FixedUpdate
  // appears ahead of the Physics phase and Start does not come again.
  RunFrames(1, 0.02);
  EXPECT_EQ(Take(), (std::vector<std::string>{"phase.Input", "a.FixedUpdate", "phase.Physics", "phase.FixedRoutines",
                                              "a.Update", "phase.Routines", "phase.Tweens", "a.LateUpdate",
                                              "phase.Render", "phase.EndOfFrame"}));
}

TEST_F(LifecycleTest, DestroyRunsDisableThenDestroyAtEndOfFrame) {
  world().Module<PhaseRecorder>();
  auto& go = world().CreateGameObject("a");
  go.AddComponent<Recorder>("a");
  RunFrames(1, 0.01);
  // Drops the entries of creation and of the first frame, so that `seen` holds just the frame in
  // which the object dies.
  Take();
  class Killer : public engine::Component {
   protected:
    void Update() override { engine::Destroy(&gameObject()); }
  };
  go.AddComponent<Killer>();
  RunFrames(1, 0.01);  // Killer starts and destroys its object; the frame completes first
  const auto seen = Take();
  // Only the end of the frame matters here. The two frames of 0.01 s add up to one fixed step of
  // 0.02 s, which puts further entries earlier in the list. The phase entries guarantee that there
  // are at least three to take.
  const std::vector<std::string> tail(seen.end() - 3, seen.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"phase.EndOfFrame", "a.OnDisable", "a.OnDestroy"}));
  // Destroy was called during Update, yet LateUpdate still ran in that frame: destruction is put
  // off, not done on the spot.
  EXPECT_EQ(std::count(seen.begin(), seen.end(), "a.LateUpdate"), 1);
}

TEST_F(LifecycleTest, InactiveObjectDefersAwakeUntilFirstActivation) {
  auto& parent = world().CreateGameObject("p");
  parent.SetActive(false);
  auto& child = world().CreateGameObject("c");
  // The child goes under the inactive parent before it gets its component; added to an active
  // object, the component would wake at once.
  child.transform().SetParent(&parent.transform());
  child.AddComponent<Recorder>("c");
  RunFrames(2);
  EXPECT_TRUE(Take().empty());

  parent.SetActive(true);
  EXPECT_EQ(Take(), (std::vector<std::string>{"c.Awake", "c.OnEnable"}));
  // No FixedUpdate is due: the two frames of 1/60 s used one step of 0.02 s and left about 0.0133
  // s, and 0.001 s more does not fill the next step.
  RunFrames(1, 0.001);
  EXPECT_EQ(Take(), (std::vector<std::string>{"c.Start", "c.Update", "c.LateUpdate"}));

  // Switching off the parent disables the child's component but leaves the child's own flag set.
  // That flag is why the child comes back by itself when the parent is switched on again.
  parent.SetActive(false);
  EXPECT_EQ(Take(), (std::vector<std::string>{"c.OnDisable"}));
  EXPECT_FALSE(child.activeInHierarchy());
  EXPECT_TRUE(child.activeSelf());
  RunFrames(1, 0.001);
  EXPECT_TRUE(Take().empty());
  parent.SetActive(true);
  EXPECT_EQ(Take(), (std::vector<std::string>{"c.OnEnable"}));  // Awake and Start are once only
}

TEST_F(LifecycleTest, DisabledComponentStartsWhenFirstEnabled) {
  auto& go = world().CreateGameObject("a");
  auto& r = go.AddComponent<Recorder>("a");
  r.SetEnabled(false);
  RunFrames(2, 0.001);
  // AddComponent wakes and enables the component before SetEnabled(false) can act, so the first
  // two hooks have already run. Start and the updates are held back for as long as it stays
  // disabled.
  EXPECT_EQ(Take(), (std::vector<std::string>{"a.Awake", "a.OnEnable", "a.OnDisable"}));
  r.SetEnabled(true);
  RunFrames(1, 0.001);
  EXPECT_EQ(Take(), (std::vector<std::string>{"a.OnEnable", "a.Start", "a.Update", "a.LateUpdate"}));
}

TEST_F(LifecycleTest, ComponentAddedDuringUpdateStartsNextFrame) {
  class Spawner : public engine::Component {
   protected:
    void Update() override {
      // Without this guard a further Recorder would be added on every frame and the second
      // expectation would see more than one.
      if (!done_) {
        done_ = true;
        gameObject().AddComponent<Recorder>("late");
      }
    }
    bool done_ = false;
  };
  auto& go = world().CreateGameObject("a");
  go.AddComponent<Spawner>();
  RunFrames(1, 0.001);
  // Awake and OnEnable run inside AddComponent, in the middle of the frame. The LateUpdate of that
  // same frame passes the newcomer by because it has not started.
  EXPECT_EQ(Take(), (std::vector<std::string>{"late.Awake", "late.OnEnable"}));
  RunFrames(1, 0.001);
  EXPECT_EQ(Take(), (std::vector<std::string>{"late.Start", "late.Update", "late.LateUpdate"}));
}

TEST_F(LifecycleTest, ThrowingHookIsLoggedAndFrameGoesOn) {
  class Thrower : public engine::Component {
   protected:
    void Update() override { throw std::runtime_error("update failed"); }
  };
  auto& go = world().CreateGameObject("a");
  go.AddComponent<Thrower>();
  go.AddComponent<Recorder>("b");
  RunFrames(1, 0.001);
  EXPECT_EQ(log().Count(engine::LogType::Exception, "update failed"), 1u);
  // The recorder shares its object with the thrower. Both of its hooks must show up, so an
  // exception may end only the hook that threw it, not the object's other components or the later
  // part of the frame.
  const auto seen = Take();
  EXPECT_NE(std::find(seen.begin(), seen.end(), "b.Update"), seen.end());
  EXPECT_NE(std::find(seen.begin(), seen.end(), "b.LateUpdate"), seen.end());
}

TEST_F(LifecycleTest, ApplicationEventsReachActiveComponents) {
  class App : public engine::Component {
   protected:
    void OnApplicationPause(bool p) override { Record(p ? "pause" : "resume"); }
    void OnApplicationFocus(bool f) override { Record(f ? "focus" : "blur"); }
    void OnApplicationQuit() override { Record("quit"); }
  };
  world().CreateGameObject("a").AddComponent<App>();
  auto& off = world().CreateGameObject("off");
  off.AddComponent<App>();
  // Deactivated after the component was added, so this App is already awake and is left out purely
  // because its object is inactive.
  off.SetActive(false);
  world().SendApplicationPause(true);
  world().SendApplicationFocus(false);
  world().SendApplicationQuit();
  // Three entries rather than six: the App on the inactive object hears nothing.
  EXPECT_EQ(Take(), (std::vector<std::string>{"pause", "blur", "quit"}));
  // Sending the quit event also raises the world's quit flag.
  EXPECT_TRUE(world().QuitRequested());
}

TEST_F(LifecycleTest, AwakeBatchWakesATreeAfterItIsBuilt) {
  class Seeker : public engine::Component {
   protected:
    void Awake() override {
      Record(std::string("Seeker.Awake sees ") + (world().FindObjectOfType<Recorder>() ? "recorder" : "nothing"));
    }
  };
  {
    // Holds back Awake and OnEnable until the end of the scope. Without it Seeker would wake
    // inside its own AddComponent, before the recorder exists, and would report "nothing".
    engine::AwakeBatch batch(world());
    auto& a = world().CreateGameObject("a");
    a.AddComponent<Seeker>();
    auto& b = world().CreateGameObject("b");
    b.transform().SetParent(&a.transform());
    b.AddComponent<Recorder>("b");
    auto& off = world().CreateGameObject("off");
    off.SetActive(false);
    off.AddComponent<Recorder>("off");
    EXPECT_TRUE(Take().empty());
  }
  // Seeker was added first and still sees the recorder built after it. The recorder on the
  // inactive object is absent, since the end of the batch wakes active objects only.
  EXPECT_EQ(Take(), (std::vector<std::string>{"Seeker.Awake sees recorder", "b.Awake", "b.OnEnable"}));
  RunFrames(1, 0.001);
  EXPECT_EQ(Take(), (std::vector<std::string>{"b.Start", "b.Update", "b.LateUpdate"}));
}

TEST_F(LifecycleTest, WorldTeardownDestroysEverythingWithHooks) {
  // A second world beside the fixture's own, on the same clock, so that the test can destroy it at
  // a moment of its choosing.
  auto world2 = std::make_unique<engine::World>(clock());
  auto& go = world2->CreateGameObject("x");
  go.AddComponent<Recorder>("x");
  const engine::Ref<engine::GameObject> ref(go);
  Take();
  // No frame runs here: the destructor itself has to disable and destroy the component, in that
  // order.
  world2.reset();
  EXPECT_EQ(Take(), (std::vector<std::string>{"x.OnDisable", "x.OnDestroy"}));
  // The Ref outlives the whole world and must still answer that its object is gone.
  EXPECT_FALSE(ref);
}

}  // namespace
