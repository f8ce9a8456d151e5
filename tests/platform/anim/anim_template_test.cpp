// The animation types read from templates: a runner with its animator, body mesh and confetti
// works as one built in code, instances share the assets, a written tree reads back the same, and
// broken files are refused with where and why.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/anim/anim_template_types.h"
#include "platform/anim/animator.h"
#include "platform/anim/particle_system.h"
#include "platform/anim/skinned_mesh_renderer.h"
#include "platform/core/transform.h"
#include "platform/resources/template.h"
#include "tests/support/world_fixture.h"

namespace {

using engine::Animator;
using engine::Json;
using engine::ParticleSystem;
using engine::SkinnedMeshRenderer;

// Builds a whole runner from one JSON text and checks what the engine makes of it. The text goes
// through Template::Parse with a registry that knows the animation types, then Instantiate puts
// the objects into the fixture's world, where frames are run and the components questioned. One
// test also writes the tree back out, and two change a parsed copy of the text first. Names,
// indexes and numbers in the tests refer to this text, so an edit here has to be followed there.
const char* kRunner = R"({"root": {
  "name": "Runner",
  "components": [
    {"type": "Animator", "controller": {
      "name": "RunnerController",
      "parameters": [{"name": "IsRunning"}, {"name": "IsGrounded", "type": "Bool", "default": true},
                     {"name": "TriggerJumping", "type": "Trigger"}],
      "layers": [
        {"name": "Base Layer",
         "states": [{"name": "Idle", "length": 2}, {"name": "Run", "length": 0.8}, {"name": "Jump", "length": 1.2, "loop": false}],
         "transitions": [
           {"to": "Jump", "conditions": [{"parameter": "TriggerJumping"}]},
           {"to": "Run", "conditions": [{"parameter": "IsRunning"}], "exitTime": 1},
           {"from": "Run", "to": "Idle", "conditions": [{"parameter": "IsRunning", "value": false}]}]},
        {"name": "Fat Layer", "weight": 0, "defaultState": "Run",
         "states": [{"name": "Run", "length": 0.9}, {"name": "Jump", "length": 1.5, "loop": false}],
         "transitions": [{"to": "Jump", "conditions": [{"parameter": "TriggerJumping"}], "toSelf": true},
                         {"from": "Jump", "to": "Run", "exitTime": 1}]}]}},
    {"type": "SkinnedMeshRenderer", "blendShapes": [{"name": "Fat", "weight": 100}, {"name": "Muscle"}],
     "material": {"name": "Skin", "color": [1, 0, 0, 1]}}
  ],
  "children": [
    {"name": "Confetti",
     "components": [{"type": "ParticleSystem", "duration": 2, "looping": false, "playOnAwake": false,
                     "startLifetime": 1.5, "startSpeed": 8, "startSize": 0.2, "startColor": "#FFCC00",
                     "gravityModifier": 0.5, "shapeAngle": 40, "emissionRate": 0,
                     "bursts": [{"time": 0.5, "count": 10}, {"time": 0, "count": 30}],
                     "maxParticles": 100, "useUnscaledTime": true, "randomSeed": 11}],
     "children": [{"name": "Sparks",
                   "components": [{"type": "ParticleSystem", "playOnAwake": false, "emissionRate": 0,
                                   "bursts": [{"count": 5}]}]}]}
  ]}})";

class AnimTemplateTest : public testing_support::WorldFixture {
 protected:
  // The registry must know the animation types before the first Read. It is a member, so it is
  // already constructed when this body runs, and googletest makes a new fixture for each test, so
  // registrations do not carry over.
  AnimTemplateTest() { engine::RegisterAnimTemplateTypes(registry); }

  // A failed parse is reported here with the parser's own text, but the function goes on and
  // returns null, since ASSERT macros need a void function. Callers therefore check the result
  // with ASSERT_NE before they dereference it.
  std::shared_ptr<const engine::Template> Read(const std::string& text) {
    std::string error;
    auto t = engine::Template::Parse(text, "Runner", "Runner.json", error, registry);
    EXPECT_NE(t, nullptr) << error;
    return t;
  }

  engine::TemplateRegistry registry;
};

TEST_F(AnimTemplateTest, EveryTypeReadFromATemplateWorks) {
  const auto runnerTemplate = Read(kRunner);
  ASSERT_NE(runnerTemplate, nullptr);
  engine::GameObject* runner = engine::Instantiate(*runnerTemplate);
  ASSERT_NE(runner, nullptr);

  auto& animator = *runner->GetComponent<Animator>();
  ASSERT_NE(animator.controller(), nullptr);
  EXPECT_EQ(animator.controller()->name(), "RunnerController");
  EXPECT_EQ(animator.layerCount(), 2);
  EXPECT_EQ(animator.GetLayerIndex("Fat Layer"), 1);
  EXPECT_FLOAT_EQ(animator.GetLayerWeight(1), 0.0f);
  EXPECT_TRUE(animator.GetBool("IsGrounded"));
  EXPECT_TRUE(animator.GetCurrentStateInfo(0).IsName("Idle"));
  EXPECT_TRUE(animator.GetCurrentStateInfo(1).IsName("Run"));  // its default state
  EXPECT_FLOAT_EQ(animator.GetCurrentStateInfo(1).length, 0.9f);

  // The transition to Run asks for exit time 1, yet one frame is enough, because a looping state
  // such as Idle is left without waiting for its end.
  animator.SetBool("IsRunning", true);
  RunFrames(1, 0.1);
  EXPECT_TRUE(animator.GetCurrentStateInfo(0).IsName("Run"));
  animator.SetTrigger("TriggerJumping");
  RunFrames(1, 0.1);
  EXPECT_TRUE(animator.GetCurrentStateInfo(0).IsName("Jump"));
  EXPECT_TRUE(animator.GetCurrentStateInfo(1).IsName("Jump"));
  EXPECT_FALSE(animator.GetCurrentStateInfo(0).loop);
  RunFrames(15, 0.1);  // 1.5 s: both jumps are over, the gait resumes
  // Layer 0 leaves its jump after 1.2 s through the any-state transition, as IsRunning is still
  // true. Layer 1 has a 1.5 s jump and a way out without conditions, so after 14 frames it would
  // still be jumping.
  EXPECT_TRUE(animator.GetCurrentStateInfo(0).IsName("Run"));
  EXPECT_TRUE(animator.GetCurrentStateInfo(1).IsName("Run"));

  auto& body = *runner->GetComponent<SkinnedMeshRenderer>();
  ASSERT_EQ(body.blendShapeCount(), 2);
  EXPECT_EQ(body.GetBlendShapeIndex("Muscle"), 1);
  EXPECT_FLOAT_EQ(body.GetBlendShapeWeight(0), 100.0f);
  EXPECT_FLOAT_EQ(body.GetBlendShapeWeight(1), 0.0f);
  ASSERT_NE(body.sharedMaterial(), nullptr);
  EXPECT_EQ(body.sharedMaterial()->name(), "Skin");
  EXPECT_EQ(body.sharedMaterial()->color(), engine::Color::red());

  auto& confetti = *runner->transform().Find("Confetti")->gameObject().GetComponent<ParticleSystem>();
  auto& sparks = *runner->transform().Find("Confetti/Sparks")->gameObject().GetComponent<ParticleSystem>();
  EXPECT_FLOAT_EQ(confetti.duration(), 2.0f);
  EXPECT_FALSE(confetti.looping());
  EXPECT_FALSE(confetti.playOnAwake());
  EXPECT_FLOAT_EQ(confetti.startLifetime(), 1.5f);
  EXPECT_FLOAT_EQ(confetti.startSpeed(), 8.0f);
  EXPECT_FLOAT_EQ(confetti.startSize(), 0.2f);
  EXPECT_FLOAT_EQ(confetti.startColor().r, 1.0f);
  // The hex digits CC are 204, and 204 / 255 = 0.8.
  EXPECT_NEAR(confetti.startColor().g, 0.8f, 1e-6f);
  EXPECT_FLOAT_EQ(confetti.startColor().b, 0.0f);
  EXPECT_FLOAT_EQ(confetti.gravityModifier(), 0.5f);
  EXPECT_FLOAT_EQ(confetti.shapeAngle(), 40.0f);
  EXPECT_FLOAT_EQ(confetti.emissionRate(), 0.0f);
  // The template lists the burst at 0.5 s first, but the bursts come back ordered by time, so
  // index 0 is the one of 30 at 0 s. The size is asserted because the next line indexes.
  ASSERT_EQ(confetti.bursts().size(), 2u);
  EXPECT_EQ(confetti.bursts()[0].count, 30);
  EXPECT_EQ(confetti.maxParticles(), 100);
  EXPECT_TRUE(confetti.useUnscaledTime());
  EXPECT_EQ(confetti.randomSeed(), 11u);
  EXPECT_FALSE(confetti.isPlaying());
  EXPECT_FLOAT_EQ(sparks.duration(), 5.0f);  // left out: the default

  SetTimeScale(0);  // the confetti runs on real time, its child on game time
  // Only the parent is told to play; the call has to reach the child, whose own playOnAwake is
  // off.
  confetti.Play();
  EXPECT_TRUE(sparks.isPlaying());
  RunFrames(1, 0.1);
  EXPECT_EQ(confetti.particleCount(), 30);
  EXPECT_EQ(sparks.particleCount(), 5);  // a burst at 0 fires even in a step of no time
  // Five frames make 0.5 s, which brings the second burst: 30 + 10 = 40. Particles live 1.5 s, so
  // none has gone yet.
  RunFrames(4, 0.1);
  EXPECT_EQ(confetti.particleCount(), 40);
  ASSERT_EQ(sparks.particleCount(), 5);
  EXPECT_EQ(sparks.particles()[0].age, 0.0f);
}

TEST_F(AnimTemplateTest, InstancesShareTheAssetsButNotTheirState) {
  const auto runnerTemplate = Read(kRunner);
  ASSERT_NE(runnerTemplate, nullptr);
  engine::GameObject* a = engine::Instantiate(*runnerTemplate);
  engine::GameObject* b = engine::Instantiate(*runnerTemplate);
  auto& animA = *a->GetComponent<Animator>();
  auto& animB = *b->GetComponent<Animator>();
  // Compares pointers, so two controllers with equal contents would fail: both animators must hold
  // the same one.
  EXPECT_EQ(animA.controller(), animB.controller());
  auto& bodyA = *a->GetComponent<SkinnedMeshRenderer>();
  auto& bodyB = *b->GetComponent<SkinnedMeshRenderer>();
  EXPECT_EQ(bodyA.sharedMaterial(), bodyB.sharedMaterial());

  // One change of each kind goes to the first runner only. The second has to keep what the
  // template gave it: Idle, layer weight 0 and blend shape weight 100.
  animA.SetBool("IsRunning", true);
  animA.SetLayerWeight(1, 1);
  bodyA.SetBlendShapeWeight(0, 20);
  RunFrames(1, 0.1);
  EXPECT_TRUE(animA.GetCurrentStateInfo(0).IsName("Run"));
  EXPECT_TRUE(animB.GetCurrentStateInfo(0).IsName("Idle"));
  EXPECT_FALSE(animB.GetBool("IsRunning"));
  EXPECT_FLOAT_EQ(animB.GetLayerWeight(1), 0.0f);
  EXPECT_FLOAT_EQ(bodyB.GetBlendShapeWeight(0), 100.0f);
}

TEST_F(AnimTemplateTest, AWrittenTreeReadsBackTheSame) {
  const auto runnerTemplate = Read(kRunner);
  ASSERT_NE(runnerTemplate, nullptr);
  engine::GameObject* runner = engine::Instantiate(*runnerTemplate);
  std::vector<std::string> warnings;
  const Json written = engine::WriteTemplate(*runner, registry, &warnings);
  EXPECT_TRUE(warnings.empty());
  // The paths below count on the writer keeping the template's order: the Animator is component 0,
  // Fat Layer is layer 1 and TriggerJumping is parameter 2.
  const Json& controller = written["root"]["components"][0]["controller"];
  ASSERT_TRUE(controller.is_object()) << written.dump(2);
  EXPECT_EQ(controller["layers"][1]["defaultState"], "Run");
  EXPECT_EQ(controller["parameters"][2]["type"], "Trigger");

  const auto again = Read(written.dump());
  ASSERT_NE(again, nullptr);
  engine::GameObject* copy = engine::Instantiate(*again);
  // Comparing the two writes shows that reading back loses nothing the writer put down. A field
  // left out by both writes would compare equal, so a few values are also checked one by one.
  EXPECT_EQ(engine::WriteTemplate(*copy, registry), written);
  auto& confetti = *copy->transform().Find("Confetti")->gameObject().GetComponent<ParticleSystem>();
  EXPECT_EQ(confetti.bursts().size(), 2u);
  EXPECT_EQ(copy->GetComponent<Animator>()->GetLayerIndex("Fat Layer"), 1);
}

TEST_F(AnimTemplateTest, BrokenFieldsAreRefusedWithWhereAndWhy) {
  struct Case {
    // Changes one place in an otherwise good template; it gets the value under "root", not the
    // whole file.
    std::function<void(Json& root)> spoil;
    const char* error;
  };
  // The return type is spelled out because a lambda would otherwise return a copy, and the case
  // would spoil that copy instead of the file.
  const auto controller = [](Json& root) -> Json& { return root["components"][0]["controller"]; };
  const auto layer = [&](Json& root) -> Json& { return controller(root)["layers"][0]; };
  const auto confetti = [](Json& root) -> Json& { return root["children"][0]["components"][0]; };
  // Some cases break the shape of the JSON, with an unknown field or a wrong kind of value; others
  // are well formed but make an inconsistent controller, such as a transition to a state that does
  // not exist. Indexes in the messages count from 0.
  const Case cases[] = {
      {[&](Json& r) { layer(r)["transitions"][0]["to"] = "Fly"; },
       "object 'Runner', component 'Animator', field 'controller': layer 'Base Layer': transition 0: 'to' names no state 'Fly'"},
      {[&](Json& r) { layer(r)["transitions"][1]["conditions"][0]["parameter"] = "IsRuning"; },
       "field 'controller': layer 'Base Layer': transition 1: the condition names no parameter 'IsRuning'"},
      {[&](Json& r) { layer(r)["transitions"][0]["conditions"][0]["value"] = false; },
       "the trigger 'TriggerJumping' can only be asked to be set"},
      {[&](Json& r) { layer(r)["states"][1]["length"] = -1; }, "state 'Run' has the length -1.000000; it must be above 0"},
      {[&](Json& r) { layer(r)["weight"] = 2; }, "layer 'Base Layer': the weight 2.000000 is outside 0..1"},
      {[&](Json& r) { layer(r)["states"][0]["lenght"] = 2; },
       "field 'controller', field 'layers'[0], field 'states'[0], field 'lenght': there is no such field"},
      {[&](Json& r) { controller(r)["parameters"][2]["type"] = "Float"; }, "'Float' is not one of Bool, Trigger"},
      {[&](Json& r) { controller(r)["parameters"][0]["name"] = "TriggerJumping"; }, "two parameters are named 'TriggerJumping'"},
      {[&](Json& r) { controller(r) = 5; }, "field 'controller': expected an object of fields, found a number"},
      {[](Json& r) { r["components"][1]["blendShapes"][0]["weight"] = "heavy"; },
       "component 'SkinnedMeshRenderer', field 'blendShapes'[0], field 'weight': expected a number"},
      {[&](Json& r) { confetti(r)["bursts"][0]["count"] = 2.5; },
       "component 'ParticleSystem', field 'bursts'[0], field 'count': expected a whole number"},
      {[&](Json& r) { confetti(r)["randomSeed"] = -1; }, "field 'randomSeed': expected a number of zero or more"},
      {[&](Json& r) { confetti(r)["loop"] = true; }, "field 'loop': there is no such field"},
  };
  for (const Case& c : cases) {
    // Parsed anew for each case, so that one spoiled field does not carry over into the next.
    Json file = Json::parse(kRunner);
    c.spoil(file["root"]);
    std::string error;
    // A refused file must leave nothing behind in the world, so the count is taken before the
    // parse and compared after it.
    const std::size_t before = world().ObjectCount();
    EXPECT_EQ(engine::Template::Parse(file.dump(), "Runner", "Runner.json", error, registry), nullptr) << c.error;
    EXPECT_NE(error.find("Runner.json"), std::string::npos) << error;
    EXPECT_NE(error.find(c.error), std::string::npos) << "wanted: " << c.error << "\n   got: " << error;
    EXPECT_EQ(world().ObjectCount(), before);
  }
}

TEST_F(AnimTemplateTest, OutOfRangeSettingsPassTheSameChecksAsInCode) {
  Json file = Json::parse(kRunner);
  auto& ps = file["root"]["children"][0]["components"][0];
  ps["duration"] = 0;
  ps["shapeAngle"] = 400;
  ps["bursts"] = Json::array({{{"time", -2}, {"count", 3}}, {{"time", 0}, {"count", 4}}});
  // A number out of range is still of the right kind, so the parse has to succeed. The refusal
  // shows up as a warning in the log, not as a parse error.
  const auto t = Read(file.dump());
  ASSERT_NE(t, nullptr);
  engine::GameObject* runner = engine::Instantiate(*t);
  auto& confetti = *runner->transform().Find("Confetti")->gameObject().GetComponent<ParticleSystem>();
  // A refused setting leaves the component at its default, 5 for the duration and 25 for the
  // angle. A refused burst is dropped alone: the good one listed after it stays and moves to index
  // 0.
  EXPECT_FLOAT_EQ(confetti.duration(), 5.0f);
  EXPECT_FLOAT_EQ(confetti.shapeAngle(), 25.0f);
  ASSERT_EQ(confetti.bursts().size(), 1u);
  EXPECT_EQ(confetti.bursts()[0].count, 4);
  EXPECT_EQ(log().CountContaining("ParticleSystem 'Confetti': the duration 0 is refused; it stays 5"), 1u);
  EXPECT_EQ(log().CountContaining("the shape angle 400 is refused"), 1u);
  EXPECT_EQ(log().CountContaining("a burst of 3 at -2 s is refused"), 1u);
}

}  // namespace
