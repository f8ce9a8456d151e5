// Animator: parameters by name and id, the state machine of each layer, layers and weights, the
// enabled flag, when in the frame it moves, and what bad input gives.

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>

#include "platform/anim/animator.h"
#include "tests/platform/anim/anim_fixture.h"

namespace anim_test {
namespace {

using engine::Animator;
using engine::AnimatorController;

// Drives an Animator frame by frame through the fixture and reads back its state, or hands
// descriptions straight to AnimatorController::Create. A typical test sets parameters, runs a
// number of 0.1 s steps and then asks which state plays and how far it has come. A state is
// entered at time 0 in the frame its transition fires, so when a change takes effect at once, n
// steps leave the new state n - 1 steps old; the expected times rest on that. Bad calls are judged
// by the warnings in the log, bad descriptions by the error text.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Two names with one FNV-1a id, found by search.
constexpr const char* kCollidingA = "State77399";
// The pair checks three things: that the ids really are equal, that a lookup by name compares the
// name and not just its id, and that Create refuses a controller or layer holding both. A change
// of hash function needs a new pair.
constexpr const char* kCollidingB = "State754384";

TEST(StringToHash, IsThe32BitFnv1aOfTheBytes) {
  struct Case {
    const char* text;
    std::uint32_t hash;
  };
  // Published FNV-1a test vectors; multiplying before the xor (plain FNV-1) gives other numbers.
  const Case cases[] = {{"", 0x811c9dc5u}, {"a", 0xe40c292cu}, {"foobar", 0xbf9cf968u}};
  // Ids are signed, so a hash with the top bit set is a negative int: 0xe40c292c is -468965076.
  // The cast back to unsigned lets it be compared with the published value.
  for (const Case& c : cases) EXPECT_EQ(static_cast<std::uint32_t>(Animator::StringToHash(c.text)), c.hash) << c.text;
  static_assert(Animator::StringToHash("a") == static_cast<int>(0xe40c292cu), "usable at compile time");
  EXPECT_EQ(Animator::StringToHash(kCollidingA), Animator::StringToHash(kCollidingB));
}

class AnimatorTest : public AnimFixture {};

TEST_F(AnimatorTest, BooleansByNameAndByIdAreOneValue) {
  Animator& a = MakeAnimator();
  const int running = Animator::StringToHash("IsRunning");
  EXPECT_FALSE(a.GetBool(running));
  EXPECT_TRUE(a.GetBool("IsGrounded"));  // its default

  a.SetBool("IsRunning", true);
  EXPECT_TRUE(a.GetBool(running));
  a.SetBool(running, false);
  EXPECT_FALSE(a.GetBool("IsRunning"));
  a.SetBool(Animator::StringToHash("IsGrounded"), false);
  EXPECT_FALSE(a.GetBool("IsGrounded"));
  EXPECT_TRUE(log().Messages(engine::LogType::Warning).empty());
}

TEST_F(AnimatorTest, StateAfterEachParameterChangeAndItsLength) {
  Animator& a = MakeAnimator();
  struct Row {
    std::function<void()> change;
    int frames;
    const char* state;
    float length;
    bool loop;
  };
  // The rows run in order on one animator, and each starts from the state and parameters the one
  // before left behind, so they cannot be reordered or taken out singly.
  const Row rows[] = {
      {[] {}, 1, "Idle", 2.0f, true},
      {[&] { a.SetBool("IsRunning", true); }, 1, "Run", 0.8f, true},  // a loop is left at once
      {[&] {
         // Both values change before the frame runs, so the run goes straight to the crawl; with
         // both false for a frame it would pass through Idle.
         a.SetBool("IsRunning", false);
         a.SetBool("IsCrawling", true);
       },
       1, "Crawl", 1.0f, true},
      {[&] { a.SetTrigger("TriggerJumping"); }, 1, "Jump", 1.2f, false},
      {[] {}, 11, "Jump", 1.2f, false},  // 1.1 s in: the crawl waits for the jump to end
      {[] {}, 1, "Crawl", 1.0f, true},   // 1.2 s: it has
      {[&] { a.SetBool("IsCrawling", false); }, 1, "Idle", 2.0f, true},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    rows[i].change();
    Step(rows[i].frames);
    const auto info = a.GetCurrentStateInfo(0);
    EXPECT_TRUE(info.IsName(rows[i].state)) << "row " << i;
    EXPECT_EQ(info.nameHash, Animator::StringToHash(rows[i].state)) << "row " << i;
    EXPECT_FLOAT_EQ(info.length, rows[i].length) << "row " << i;
    EXPECT_EQ(info.loop, rows[i].loop) << "row " << i;
  }
}

TEST_F(AnimatorTest, NormalizedTimeCountsLoopsAndStopsAtTheEndOfAOneShot) {
  AnimatorControllerDesc d;
  d.parameters = {{"Wave", AnimatorParameterType::Trigger, false}};
  d.layers.resize(1);
  d.layers[0].name = "Base";
  d.layers[0].states = {{"Idle", 2.0f, true}, {"Wave", 0.5f, false}};
  d.layers[0].transitions = {To("Wave", {{"Wave", true}})};  // nothing leads out of it
  Animator& a = MakeAnimator(d);

  Step(50);  // 5 s of a 2 s loop
  EXPECT_NEAR(a.GetCurrentStateInfo(0).normalizedTime, 2.5f, 1e-4f);
  a.SetTrigger("Wave");
  Step(1);
  EXPECT_NEAR(a.GetCurrentStateInfo(0).normalizedTime, 0.0f, 1e-6f);  // a new state starts at its beginning
  Step(3);
  EXPECT_NEAR(a.GetCurrentStateInfo(0).normalizedTime, 0.6f, 1e-4f);
  // The wave would now be at 1.3 s, or 2.6 lengths. A state that does not loop stays at 1 and goes
  // on playing until a transition leads away.
  Step(10);
  EXPECT_TRUE(Plays(a, "Wave"));
  EXPECT_FLOAT_EQ(a.GetCurrentStateInfo(0).normalizedTime, 1.0f);
}

TEST_F(AnimatorTest, AnyStateTransitionLeavesThePlayingStateAloneUnlessToSelf) {
  for (const bool toSelf : {false, true}) {
    SCOPED_TRACE(toSelf ? "toSelf" : "not toSelf");
    AnimatorControllerDesc d;
    d.parameters = {{"IsRunning", AnimatorParameterType::Bool, false}, {"Bump", AnimatorParameterType::Trigger, false}};
    d.layers.resize(1);
    d.layers[0].name = "Base";
    d.layers[0].states = {{"Idle", 1.0f, true}, {"Run", 0.8f, true}, {"Bump", 0.5f, false}};
    d.layers[0].transitions = {To("Bump", {{"Bump", true}}), To("Run", {{"IsRunning", true}}, 1)};
    d.layers[0].transitions[0].toSelf = toSelf;
    Animator& a = MakeAnimator(d);

    // The gait's boolean stays on every frame; the gait must not restart.
    a.SetBool("IsRunning", true);
    // The first frame enters Run and the other three move it 0.3 s. Had the transition fired again
    // in each frame, the time would still be 0.
    Step(4);
    EXPECT_TRUE(Plays(a, "Run"));
    EXPECT_NEAR(a.GetCurrentStateInfo(0).normalizedTime, 0.3f / 0.8f, 1e-4f);

    a.SetTrigger("Bump");
    Step(3);
    a.SetTrigger("Bump");  // again, 0.2 s into the bump
    // The bump is entered in the first of the three frames, so it is 0.2 s old when triggered
    // again. Without toSelf this frame takes it to 0.3 / 0.5 = 0.6; with toSelf it starts again at
    // 0.
    Step(1);
    EXPECT_TRUE(Plays(a, "Bump"));
    EXPECT_NEAR(a.GetCurrentStateInfo(0).normalizedTime, toSelf ? 0.0f : 0.6f, 1e-4f);
    EXPECT_EQ(a.GetBool("Bump"), !toSelf);  // unused, the trigger waits
  }
}

TEST_F(AnimatorTest, FirstTransitionInListWinsAndOneFiresPerUpdate) {
  Animator& runner = MakeAnimator();
  runner.SetBool("IsRunning", true);
  runner.SetBool("IsCrawling", true);
  Step();
  EXPECT_TRUE(Plays(runner, "Run"));  // listed before the crawl

  AnimatorControllerDesc d;
  d.layers.resize(1);
  d.layers[0].name = "Base";
  d.layers[0].states = {{"A", 1, true}, {"B", 1, true}, {"C", 1, true}};
  // Without conditions and with exit time -1, both transitions can fire as soon as their 'from'
  // state plays. An update that followed more than one would be in C after the first step.
  d.layers[0].transitions = {To("B", {}, -1, "A"), To("C", {}, -1, "B")};
  Animator& chain = MakeAnimator(d, "Chain");
  Step();
  EXPECT_TRUE(Plays(chain, "B"));
  Step();
  EXPECT_TRUE(Plays(chain, "C"));
}

TEST_F(AnimatorTest, TriggerIsUsedOnceByTheTransitionItFires) {
  Animator& a = MakeAnimator();
  a.SetTrigger("TriggerJumping");
  // GetBool also reads a trigger: true as long as it is set and unused.
  EXPECT_TRUE(a.GetBool("TriggerJumping"));
  Step();
  EXPECT_TRUE(Plays(a, "Jump"));
  EXPECT_FALSE(a.GetBool("TriggerJumping"));
  // Twelve frames are exactly the 1.2 s of the jump. With both gait booleans false, Idle is the
  // one transition whose conditions hold.
  Step(12);
  EXPECT_TRUE(Plays(a, "Idle"));
  Step(20);
  EXPECT_TRUE(Plays(a, "Idle"));  // no second jump

  a.SetTrigger(Animator::StringToHash("TriggerJumping"));
  a.ResetTrigger("TriggerJumping");
  Step();
  EXPECT_TRUE(Plays(a, "Idle"));
}

TEST_F(AnimatorTest, TriggerWaitsForATransitionThatCanUseIt) {
  AnimatorControllerDesc d = RunnerDesc();
  // Transition 0 of GaitLayer is the jump, which normally has no 'from' and so can fire from the
  // other states too.
  d.layers[0].transitions[0].from = "Run";  // jumps only from a run
  Animator& a = MakeAnimator(d);
  a.SetTrigger("TriggerJumping");
  Step(5);
  EXPECT_TRUE(Plays(a, "Idle"));
  EXPECT_TRUE(a.GetBool("TriggerJumping"));
  // Two frames are needed, because an update fires one transition per layer: first Idle to Run,
  // then Run to Jump, which at last uses up the trigger.
  a.SetBool("IsRunning", true);
  Step();
  EXPECT_TRUE(Plays(a, "Run"));
  Step();
  EXPECT_TRUE(Plays(a, "Jump"));
  EXPECT_FALSE(a.GetBool("TriggerJumping"));
}

TEST_F(AnimatorTest, OneTriggerMovesEveryLayerThatListensWhateverItsWeight) {
  AnimatorControllerDesc d = RunnerDesc();
  d.layers = {GaitLayer("Skinny Layer", 1), GaitLayer("Fit Layer", 0), GaitLayer("Fat Layer", 0)};
  Animator& a = MakeAnimator(d);
  a.SetTrigger("TriggerJumping");
  Step();
  // The trigger may be cleared only after every layer has seen it, or the first layer would use it
  // up for the others. Layers of weight 0 run their state machines too.
  for (int layer = 0; layer < 3; ++layer) EXPECT_TRUE(Plays(a, "Jump", layer)) << "layer " << layer;
  EXPECT_FALSE(a.GetBool("TriggerJumping"));
}

TEST_F(AnimatorTest, LayersByNameAndTheirWeights) {
  AnimatorControllerDesc d = RunnerDesc();
  d.layers = {GaitLayer("Base Layer", 1), GaitLayer("Skinny Layer", 1), GaitLayer("Fit Layer", 0),
              GaitLayer("Fat Layer", 0)};
  Animator& a = MakeAnimator(d);
  ASSERT_EQ(a.layerCount(), 4);

  // Names have to match exactly, with case and spaces. An unknown name gives -1 and no warning, as
  // the last line of the test confirms.
  const std::pair<const char*, int> indexes[] = {{"Base Layer", 0}, {"Skinny Layer", 1}, {"Fit Layer", 2},
                                                 {"Fat Layer", 3},  {"fat layer", -1},   {"Fat Layer ", -1},
                                                 {"", -1}};
  for (const auto& [name, index] : indexes) EXPECT_EQ(a.GetLayerIndex(name), index) << "'" << name << "'";
  EXPECT_EQ(a.GetLayerName(3), "Fat Layer");

  const float defaults[] = {1, 1, 0, 0};
  for (int layer = 0; layer < 4; ++layer) EXPECT_FLOAT_EQ(a.GetLayerWeight(layer), defaults[layer]);

  struct Row {
    float set;
    float read;
  };
  // Weights are clamped to 0..1 without a warning, infinities included. Not-a-number cannot be
  // clamped; BadInputWarnsAndGivesADefinedResult covers it.
  const Row weights[] = {{0.25f, 0.25f}, {1.0f, 1.0f}, {1.5f, 1.0f}, {-0.5f, 0.0f}, {kInf, 1.0f}, {-kInf, 0.0f}};
  for (const Row& w : weights) {
    a.SetLayerWeight(2, w.set);
    EXPECT_FLOAT_EQ(a.GetLayerWeight(2), w.read) << "set " << w.set;
  }
  // A cross-fade sets two layers; the others keep theirs.
  a.SetLayerWeight(1, 0.3f);
  a.SetLayerWeight(3, 0.7f);
  EXPECT_FLOAT_EQ(a.GetLayerWeight(0), 1.0f);
  EXPECT_FLOAT_EQ(a.GetLayerWeight(1), 0.3f);
  EXPECT_FLOAT_EQ(a.GetLayerWeight(3), 0.7f);
  EXPECT_TRUE(log().Messages(engine::LogType::Warning).empty());
}

TEST_F(AnimatorTest, DisabledOrInactiveAnimatorStandsStillAndCatchesUpAfter) {
  for (const bool deactivateObject : {false, true}) {
    SCOPED_TRACE(deactivateObject ? "object inactive" : "component disabled");
    Animator& a = MakeAnimator();
    a.SetBool("IsRunning", true);
    Step(3);
    const float before = a.GetCurrentStateInfo(0).normalizedTime;

    const auto off = [&](bool on) { deactivateObject ? a.gameObject().SetActive(on) : a.SetEnabled(on); };
    off(false);
    a.SetTrigger("TriggerJumping");  // parameters still take values
    Step(10);
    EXPECT_TRUE(Plays(a, "Run"));
    EXPECT_FLOAT_EQ(a.GetCurrentStateInfo(0).normalizedTime, before);
    EXPECT_TRUE(a.GetBool("TriggerJumping"));

    off(true);
    // The trigger set during the pause is still waiting and fires in the first frame back.
    Step();
    EXPECT_TRUE(Plays(a, "Jump"));
  }
}

TEST_F(AnimatorTest, StatesMoveOnScaledTime) {
  const std::pair<double, float> scales[] = {{0.0, 0.0f}, {0.5, 0.1f}, {1.0, 0.2f}, {2.0, 0.4f}};
  for (const auto& [scale, normalized] : scales) {
    Animator& a = MakeAnimator();  // Idle, 2 s
    SetTimeScale(scale);
    Step(4);
    // Four frames are 0.4 s, times the scale, over the 2 s of Idle: at scale 0.5 that is 0.4 * 0.5
    // / 2 = 0.1.
    EXPECT_NEAR(a.GetCurrentStateInfo(0).normalizedTime, normalized, 1e-4f) << "time scale " << scale;
    Destroy(a.gameObject());
  }
}

// Sets a trigger in Update and reads the state in LateUpdate; can also make an animator in Update.
class Probe : public engine::Component {
 public:
  // A hook may capture a test's locals by reference, so no frame may run after that test's body
  // has ended.
  std::function<void()> onUpdate;
  std::function<void()> onLateUpdate;

 protected:
  void Update() override {
    if (onUpdate) onUpdate();
  }
  void LateUpdate() override {
    if (onLateUpdate) onLateUpdate();
  }
};

TEST_F(AnimatorTest, MovesAfterUpdateAndBeforeLateUpdate) {
  Animator& a = MakeAnimator();
  Step();
  bool jumpingInLateUpdate = false;
  auto& probe = world().CreateGameObject("Probe").AddComponent<Probe>();
  // The trigger is set in this frame's Update. Seeing the jump in the same frame's LateUpdate
  // means the animator moved in between.
  probe.onUpdate = [&] { a.SetTrigger("TriggerJumping"); };
  probe.onLateUpdate = [&] { jumpingInLateUpdate = Plays(a, "Jump"); };
  Step();
  EXPECT_TRUE(jumpingInLateUpdate);
}

TEST_F(AnimatorTest, AnimatorEnabledDuringAFrameStartsMovingInTheNext) {
  Animator* made = nullptr;
  // Starts at -1 so that a LateUpdate that never ran cannot pass for a time of 0.
  float inLateUpdate = -1;
  auto& probe = world().CreateGameObject("Probe").AddComponent<Probe>();
  probe.onUpdate = [&] {
    // Made in the first Update only. Update runs before LateUpdate, so the pointer is set when the
    // other hook follows it.
    if (made == nullptr) made = &MakeAnimator(RunnerDesc(), "Late");
  };
  probe.onLateUpdate = [&] { inLateUpdate = made->GetCurrentStateInfo(0).normalizedTime; };
  Step();
  EXPECT_FLOAT_EQ(inLateUpdate, 0.0f);
  Step();
  EXPECT_NEAR(inLateUpdate, 0.1f / 2.0f, 1e-5f);
}

TEST_F(AnimatorTest, BadInputWarnsAndGivesADefinedResult) {
  AnimatorControllerDesc d = RunnerDesc();
  // This one defaults to true, so if a lookup of the other colliding name went by id alone,
  // GetBool would give true instead of false.
  d.parameters.push_back({kCollidingA, AnimatorParameterType::Bool, true});
  Animator& a = MakeAnimator(d);
  Animator& bare = world().CreateGameObject("Bare").AddComponent<Animator>();
  struct Row {
    const char* what;
    std::function<void()> call;
    const char* warning;
    std::function<bool()> unchanged;
  };
  const auto none = [] { return true; };
  const Row rows[] = {
      {"unknown name", [&] { a.SetBool("IsRuning", true); }, "Animator 'Runner': SetBool: no parameter is named 'IsRuning'",
       [&] { return !a.GetBool("IsRunning"); }},
      {"unknown id", [&] { EXPECT_FALSE(a.GetBool(12345)); }, "GetBool: no parameter has the id 12345", none},
      {"unknown trigger", [&] { a.SetTrigger("TriggerFlying"); }, "SetTrigger: no parameter is named 'TriggerFlying'", none},
      {"same id, other name", [&] { EXPECT_FALSE(a.GetBool(kCollidingB)); },
       "GetBool: no parameter is named 'State754384'", none},
      {"trigger on a boolean", [&] { a.SetTrigger("IsRunning"); }, "SetTrigger: 'IsRunning' is a boolean, not a trigger",
       [&] { return !a.GetBool("IsRunning"); }},
      {"reset a boolean", [&] { a.ResetTrigger("IsGrounded"); }, "ResetTrigger: 'IsGrounded' is a boolean, not a trigger",
       [&] { return a.GetBool("IsGrounded"); }},
      {"boolean on a trigger", [&] { a.SetBool("TriggerJumping", true); },
       "SetBool: 'TriggerJumping' is a trigger, not a boolean", [&] { return !a.GetBool("TriggerJumping"); }},
      {"layer -1", [&] { a.SetLayerWeight(-1, 0.5f); }, "SetLayerWeight: there is no layer -1 (it has 1)",
       [&] { return a.GetLayerWeight(0) == 1.0f; }},
      {"layer past the end", [&] { EXPECT_FLOAT_EQ(a.GetLayerWeight(1), 0.0f); }, "GetLayerWeight: there is no layer 1", none},
      {"layer name", [&] { EXPECT_EQ(a.GetLayerName(7), ""); }, "GetLayerName: there is no layer 7", none},
      {"state of no layer", [&] { EXPECT_EQ(a.GetCurrentStateInfo(std::numeric_limits<int>::min()).nameHash, 0); },
       "GetCurrentStateInfo: there is no layer -2147483648", none},
      {"weight not a number", [&] { a.SetLayerWeight(0, kNaN); },
       "SetLayerWeight: the weight of layer 0 is not a number; it stays 1", [&] { return a.GetLayerWeight(0) == 1.0f; }},
      {"no controller", [&] { bare.SetBool("IsRunning", true); },
       "Animator 'Bare': SetBool: no parameter is named 'IsRunning' (there is no controller)",
       [&] { return !bare.GetBool(Animator::StringToHash("IsRunning")); }},
      {"no controller, layer", [&] { EXPECT_EQ(bare.GetCurrentStateInfo(0).length, 0.0f); },
       "GetCurrentStateInfo: there is no layer 0 (it has 0)", none},
  };
  for (const Row& row : rows) {
    log().Clear();
    row.call();
    EXPECT_EQ(log().CountContaining(row.warning), 1u) << row.what;
    EXPECT_EQ(log().Messages(engine::LogType::Warning).size(), 1u) << row.what;
    log().Clear();
    // Runs after the counting because some of these checks warn themselves, such as GetBool on the
    // animator without a controller.
    EXPECT_TRUE(row.unchanged()) << row.what;
  }
  EXPECT_EQ(bare.layerCount(), 0);
  EXPECT_EQ(bare.GetLayerIndex("Base Layer"), -1);
  Step(3);  // and both still run
  EXPECT_TRUE(Plays(a, "Idle"));
}

TEST_F(AnimatorTest, LayerWithoutStatesPlaysNothing) {
  AnimatorControllerDesc d = RunnerDesc();
  d.layers.push_back({});
  d.layers[1].name = "Empty";
  Animator& a = MakeAnimator(d);
  // A layer without states is accepted by Create and warned about when the controller is set,
  // before any frame has run.
  EXPECT_EQ(log().CountContaining("Animator 'Runner': layer 'Empty' has no states; it plays nothing"), 1u);
  a.SetTrigger("TriggerJumping");
  Step(2);
  const auto info = a.GetCurrentStateInfo(1);
  EXPECT_EQ(info.nameHash, 0);
  EXPECT_EQ(info.length, 0.0f);
  // The id 0 stands for no state. Even the empty name does not match, as its hash is 0x811c9dc5.
  EXPECT_FALSE(info.IsName(""));
  EXPECT_TRUE(Plays(a, "Jump", 0));
}

TEST_F(AnimatorTest, SettingAControllerStartsOver) {
  Animator& a = MakeAnimator();
  a.SetBool("IsRunning", true);
  a.SetLayerWeight(0, 0.2f);
  Step(3);
  // The new controller has the same description, and still nothing carries over: parameters,
  // weights and states go back to their defaults.
  a.SetController(Make(RunnerDesc()));
  EXPECT_FALSE(a.GetBool("IsRunning"));
  EXPECT_FLOAT_EQ(a.GetLayerWeight(0), 1.0f);
  EXPECT_TRUE(Plays(a, "Idle"));
  EXPECT_FLOAT_EQ(a.GetCurrentStateInfo(0).normalizedTime, 0.0f);

  // Null is allowed: the animator then has no layers, and a frame can still run.
  a.SetController(nullptr);
  EXPECT_EQ(a.layerCount(), 0);
  Step();
}

TEST(AnimatorController, RefusesInconsistentDescriptions) {
  struct Row {
    const char* error;
    std::function<void(AnimatorControllerDesc&)> spoil;
  };
  const auto base = [](AnimatorControllerDesc& d) -> AnimatorLayerDesc& { return d.layers[0]; };
  // Indexes follow GaitLayer: states 0 to 3 are Idle, Run, Crawl and Jump, and transitions 0 to 3
  // lead to Jump, Run, Crawl and Idle. Not-a-number has rows of its own because ordered
  // comparisons with it are false, so a check for 'below 0 or above 1' would let it through.
  const Row rows[] = {
      {"a parameter has no name", [](auto& d) { d.parameters[1].name = ""; }},
      {"two parameters are named 'IsRunning'", [](auto& d) { d.parameters[1].name = "IsRunning"; }},
      {"the parameters 'State77399' and 'State754384' have the same id",
       [](auto& d) {
         // The names differ, so a check for equal names lets them pass and the ids have to be
         // compared. The transitions now ask for parameters that are gone, yet the text must name
         // the clash.
         d.parameters[0].name = kCollidingA;
         d.parameters[1].name = kCollidingB;
       }},
      {"two layers are named 'Base Layer'", [](auto& d) { d.layers.push_back(d.layers[0]); }},
      {"a layer has no name", [&](auto& d) { base(d).name = ""; }},
      {"layer 'Base Layer': the weight 1.500000 is outside 0..1", [&](auto& d) { base(d).defaultWeight = 1.5f; }},
      {"layer 'Base Layer': the weight nan is outside 0..1", [&](auto& d) { base(d).defaultWeight = kNaN; }},
      {"layer 'Base Layer': two states are named 'Run'", [&](auto& d) { base(d).states[2].name = "Run"; }},
      {"layer 'Base Layer': the states 'State77399' and 'State754384' have the same id",
       [&](auto& d) {
         base(d).states.push_back({kCollidingA});
         base(d).states.push_back({kCollidingB});
       }},
      {"layer 'Base Layer': state 'Run' has the length 0.000000; it must be above 0 seconds",
       [&](auto& d) { base(d).states[1].length = 0; }},
      {"state 'Run' has the length -nan", [&](auto& d) { base(d).states[1].length = -kNaN; }},
      {"state 'Jump' has the length inf", [&](auto& d) { base(d).states[3].length = kInf; }},
      {"layer 'Base Layer': the default state 'Fly' is not one of its states", [&](auto& d) { base(d).defaultState = "Fly"; }},
      {"layer 'Base Layer': transition 1: 'to' names no state 'Sprint'", [&](auto& d) { base(d).transitions[1].to = "Sprint"; }},
      {"transition 0: 'from' names no state 'Fly'", [&](auto& d) { base(d).transitions[0].from = "Fly"; }},
      {"transition 2: the condition names no parameter 'IsCrawl'",
       [&](auto& d) { base(d).transitions[2].conditions[0].parameter = "IsCrawl"; }},
      {"transition 0: the trigger 'TriggerJumping' can only be asked to be set",
       [&](auto& d) { base(d).transitions[0].conditions[0].value = false; }},
      {"transition 3: the exit time is not a number", [&](auto& d) { base(d).transitions[3].exitTime = kNaN; }},
  };
  for (const Row& row : rows) {
    // Each row spoils a fresh copy of a description that Create accepts, as the last line of the
    // test shows, so a refusal comes from that row's change.
    AnimatorControllerDesc d = RunnerDesc();
    row.spoil(d);
    std::string error;
    EXPECT_EQ(AnimatorController::Create(d, &error), nullptr) << row.error;
    EXPECT_NE(error.find(row.error), std::string::npos) << "wanted: " << row.error << "\n   got: " << error;
    // The error text is optional; leaving it out must give the same refusal.
    EXPECT_EQ(AnimatorController::Create(d), nullptr) << "without an error text: " << row.error;
  }
  EXPECT_NE(AnimatorController::Create(RunnerDesc()), nullptr);
}

}  // namespace
}  // namespace anim_test
