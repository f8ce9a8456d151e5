#pragma once
// A world on the manual clock with runners as a level would place them: a capsule mover, an
// animator whose controller has every gait and action parameter and the three body-state layers,
// an animation driver, two body meshes with two blend shapes each and a record per body state.
// Frames are 0.05 s so that times and distances in the tests read plainly.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/coroutine_controller.h"
#include "platform/anim/animator.h"
#include "platform/anim/animator_controller.h"
#include "platform/anim/skinned_mesh_renderer.h"
#include "platform/core/game_object.h"
#include "platform/core/random.h"
#include "platform/core/world.h"
#include "platform/physics/box_collider.h"
#include "platform/physics/character_controller.h"
#include "platform/physics/layer_mask.h"
#include "tests/support/expect_near.h"
#include "tests/support/world_fixture.h"
#include "track/animation_controller.h"
#include "track/char_controller.h"
#include "track/level_behaviour.h"

namespace runner_test {

using engine::Vector3;

inline constexpr double kStep = 0.05;

// The records every fixture runner carries: weights of blend shapes 0 and 1, scale, speed.
inline const CharacterData kSkinny{CharacterState::Skinny, 0, 0, 0.8f, 0.25f, 6};
inline const CharacterData kFit{CharacterState::Fit, 40, 20, 1.0f, 0.25f, 5};
inline const CharacterData kFat{CharacterState::Fat, 100, 60, 1.3f, 0.25f, 4};

inline const std::vector<const char*> kGaits{"IsRunning",    "IsCrawling",        "IsFalling",   "IsDancing",
                                             "IsCrying",     "IsSideStepping",    "IsMonkeyBarMoving",
                                             "IsCatwalking", "IsRolling",         "IsStomping"};
inline const std::vector<const char*> kActions{"TriggerJumping", "TriggerBumpWall", "TriggerPunching",
                                               "TriggerHeadbutting", "TriggerRolling"};

// Base Layer, then the body-state layers, authored at no weight: the runner gives its state's
// layer full weight when it is made.
inline std::shared_ptr<const engine::AnimatorController> RunnerAnimator() {
  engine::AnimatorControllerDesc d;
  d.name = "Runner";
  for (const char* gait : kGaits) d.parameters.push_back({gait, engine::AnimatorParameterType::Bool, false});
  for (const char* action : kActions) d.parameters.push_back({action, engine::AnimatorParameterType::Trigger, false});
  const auto layer = [](const char* name, float weight, float runLength) {
    engine::AnimatorLayerDesc l;
    l.name = name;
    l.defaultWeight = weight;
    l.states = {{"Run", runLength, true}};
    return l;
  };
  d.layers = {layer("Base Layer", 1, 1.0f), layer("Skinny Layer", 0, 0.6f), layer("Fit Layer", 0, 0.8f),
              layer("Fat Layer", 0, 1.2f)};
  std::string error;
  auto controller = engine::AnimatorController::Create(std::move(d), &error);
  EXPECT_NE(controller, nullptr) << error;
  return controller;
}

class RunnerFixture : public testing_support::WorldFixture {
 protected:
  RunnerFixture() {
    ResetProcessState();
    engine::Random::InitState(7);
  }
  ~RunnerFixture() override { ResetProcessState(); }

  // A runner of type T standing on `position` (its feet), facing +Z, as the given state. Its
  // fields are set before it wakes, as a template sets them.
  template <class T = CharController>
  T& MakeRunner(const std::string& name = "Runner", Vector3 position = {}, const char* tag = "Player",
                CharacterState state = CharacterState::Skinny) {
    engine::AwakeBatch batch(world());
    engine::GameObject& g = world().CreateGameObject(name);
    g.SetTag(tag);
    g.SetLayer(engine::LayerMask::kCharacterLayer);
    g.transform().SetPosition(position);
    auto& mover = g.AddComponent<engine::CharacterController>();
    mover.SetCenter({0, 1, 0});
    auto& animator = g.AddComponent<engine::Animator>();
    animator.SetController(RunnerAnimator());
    auto& anim = g.AddComponent<AnimationController>();
    anim._animator = &animator;
    T& runner = g.AddComponent<T>();
    runner._characterDatas = {kSkinny, kFit, kFat};
    runner._animationController = &anim;
    runner._currentCharacterState = state;
    const CharacterData& data = state == CharacterState::Fat ? kFat : state == CharacterState::Fit ? kFit : kSkinny;
    runner._movementSpeed = data.MovementSpeed;
    g.transform().SetLocalScale(Vector3::one() * data.Scale);
    for (const char* part : {"Body", "Head"}) {
      engine::GameObject& mesh = world().CreateGameObject(part);
      mesh.transform().SetParent(&g.transform(), false);
      auto& skin = mesh.AddComponent<engine::SkinnedMeshRenderer>();
      skin.SetBlendShapes({{"Fat", data.BlendShapeValue1}, {"Belly", data.BlendShapeValue2}});
      runner._skinnedMeshRenderers.emplace_back(&skin);
    }
    runner._hipsTransform = &g.transform();
    return runner;
  }

  // A wide floor whose top is at y = 0.
  engine::GameObject& MakeGround() {
    engine::GameObject& g = world().CreateGameObject("Ground");
    g.transform().SetPosition({0, -0.5f, 50});
    g.AddComponent<engine::BoxCollider>().SetSize({40, 1, 200});
    return g;
  }

  static engine::Animator& AnimatorOf(const CharController& runner) { return *runner.GetAnimationController()->animator(); }
  static float Weight(const CharController& runner, const char* layer) {
    const engine::Animator& a = AnimatorOf(runner);
    return a.GetLayerWeight(a.GetLayerIndex(layer));
  }
  static float BlendShape(const CharController& runner, int mesh, int shape) {
    return runner._skinnedMeshRenderers[static_cast<std::size_t>(mesh)]->GetBlendShapeWeight(shape);
  }

  void Step(int frames = 1) { RunFrames(frames, kStep); }
  static void StartRace() { LevelBehaviour::RaceStarted.Invoke(); }

 private:
  // ctest runs each case in a process of its own; this makes a whole-binary run as clean.
  static void ResetProcessState() {
    LevelBehaviour::ResetForTesting();
    TovanCoroutine::CoroutineController::ResetForTesting();
  }
};

}  // namespace runner_test
