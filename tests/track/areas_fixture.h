#pragma once
// A track for the obstacle-area tests: a world with physics on a manual clock (one fixed step per
// frame), a floor, runners and area volumes. A runner carries a mover, an animator whose
// controller knows every gait and action parameter and the three body-state layers, an
// AnimationController, one body mesh with two blend shapes, and a CharController (or a subclass)
// with a record per state. Runners face +Z and run once the race starts.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

#include "platform/anim/animator.h"
#include "platform/anim/skinned_mesh_renderer.h"
#include "platform/core/game_object.h"
#include "platform/core/math.h"
#include "platform/core/world.h"
#include "platform/physics/box_collider.h"
#include "platform/physics/character_controller.h"
#include "platform/physics/layer_mask.h"
#include "tests/support/world_fixture.h"
#include "track/animation_controller.h"
#include "track/char_controller.h"
#include "track/character_state.h"
#include "track/character_state_collision.h"
#include "track/level_behaviour.h"
#include "track/player_controller.h"
#include "track/wall_destruct_area.h"

namespace areas_test {

using engine::Vector3;

// Running speeds of the runners' records, units per second: each state its own, so a test can
// tell which record a speed came from.
constexpr float kSkinnySpeed = 6, kFitSpeed = 5, kFatSpeed = 4;
// Blend shape 0 of each state's record (the wall finale thins from Fat's 100).
constexpr float kSkinnyShape = 0, kFitShape = 50, kFatShape = 100;

[[nodiscard]] inline float SpeedOf(CharacterState state) {
  return state == CharacterState::Fat ? kFatSpeed : state == CharacterState::Fit ? kFitSpeed : kSkinnySpeed;
}
[[nodiscard]] inline float ShapeOf(CharacterState state) {
  return state == CharacterState::Fat ? kFatShape : state == CharacterState::Fit ? kFitShape : kSkinnyShape;
}

// The runners' animator controller: every parameter of AnimationController and a base layer plus
// "Skinny Layer", "Fit Layer" and "Fat Layer", with no transitions (so triggers stay set).
[[nodiscard]] inline std::shared_ptr<const engine::AnimatorController> RunnerAnimatorController() {
  engine::AnimatorControllerDesc desc;
  desc.name = "Runner";
  for (const char* gait : {"IsRunning", "IsCrawling", "IsFalling", "IsDancing", "IsCrying", "IsSideStepping",
                           "IsMonkeyBarMoving", "IsCatwalking", "IsRolling", "IsStomping"})
    desc.parameters.push_back({gait, engine::AnimatorParameterType::Bool, false});
  for (const char* action :
       {"TriggerJumping", "TriggerBumpWall", "TriggerPunching", "TriggerHeadbutting", "TriggerRolling"})
    desc.parameters.push_back({action, engine::AnimatorParameterType::Trigger, false});
  for (const char* layer : {"Base Layer", "Skinny Layer", "Fit Layer", "Fat Layer"}) {
    engine::AnimatorLayerDesc l;
    l.name = layer;
    l.states.push_back({"Idle", 1, true});
    desc.layers.push_back(std::move(l));
  }
  std::string error;
  auto controller = engine::AnimatorController::Create(std::move(desc), &error);
  EXPECT_NE(controller, nullptr) << error;
  return controller;
}

class AreasFixture : public testing_support::WorldFixture {
 protected:
  static constexpr double kStep = engine::Time::kDefaultFixedDeltaTime;

  AreasFixture() {
    LevelBehaviour::ResetForTesting();
    WallDestructArea::_isused = false;
    WallDestructArea::BlendShapeAmountPerWall = 0;
    auto& floor = world().CreateGameObject("Floor").AddComponent<engine::BoxCollider>();
    floor.transform().SetPosition({0, -0.5f, 100});
    floor.SetSize({20, 1, 400});
  }
  ~AreasFixture() override { LevelBehaviour::ResetForTesting(); }

  // Frames of one fixed step each.
  void Step(int n = 1) { RunFrames(n, kStep); }
  // Steps until pred() holds, at most maxFrames; whether it held.
  template <class Pred>
  bool StepUntil(Pred pred, int maxFrames = 2000) {
    for (int i = 0; i < maxFrames; ++i) {
      if (pred()) return true;
      Step();
    }
    return pred();
  }

  // A runner standing on the floor at (x, 0, z), in `state`, tagged `tag`. T is CharController or a
  // subclass; blend shape 0 starts at the state's record value.
  template <class T = CharController>
  T& Runner(const std::string& name, const std::string& tag, float x, float z, CharacterState state) {
    engine::GameObject& object = world().CreateGameObject(name);
    T* runner = nullptr;
    {
      engine::AwakeBatch batch(world());
      object.SetTag(tag);
      object.SetLayer(engine::LayerMask::NameToLayer("Character"));
      object.transform().SetPosition({x, 1, z});
      object.AddComponent<engine::CharacterController>();
      auto& animator = object.AddComponent<engine::Animator>();
      animator.SetController(RunnerAnimatorController());
      object.AddComponent<AnimationController>();
      auto& mesh = object.AddComponent<engine::SkinnedMeshRenderer>();
      mesh.SetBlendShapes({{"Fat", ShapeOf(state)}, {"Muscle", 0}});
      runner = &object.AddComponent<T>();
      Configure(*runner, state);
    }
    return *runner;
  }
  PlayerController& Player(float z = 0, CharacterState state = CharacterState::Skinny, float x = 0) {
    return Runner<PlayerController>("Player", "Player", x, z, state);
  }
  // A plain CharController: not the player's.
  CharController& Opponent(float z = 0, CharacterState state = CharacterState::Skinny, float x = 2) {
    return Runner<CharController>("Enemy", "Enemy", x, z, state);
  }

  // A trigger box centred at (0, 1, z) spanning the lanes, `depth` long, with the component T.
  template <class T>
  T& Area(const std::string& name, float z, float depth = 2) {
    engine::GameObject& object = world().CreateGameObject(name);
    object.transform().SetPosition({0, 1, z});
    auto& box = object.AddComponent<engine::BoxCollider>();
    box.SetSize({8, 2, depth});
    box.SetIsTrigger(true);
    return object.AddComponent<T>();
  }
  template <class T>
  T& StateArea(const std::string& name, float z, CharacterState need, float depth = 2) {
    T& area = Area<T>(name, z, depth);
    area._needCharacterState = need;
    return area;
  }

  void StartRace() { LevelBehaviour::RaceStarted.Invoke(); }
  // Steps until the runner's z has reached `z` (at most 20 s of frames).
  bool RunTo(const CharController& runner, float z) {
    return StepUntil([&] { return runner.transform().position().z >= z; }, 1000);
  }

  [[nodiscard]] static engine::Animator& AnimatorOf(const CharController& runner) {
    return *runner.gameObject().GetComponent<engine::Animator>();
  }
  [[nodiscard]] static AnimationController& DriverOf(const CharController& runner) {
    return *runner.gameObject().GetComponent<AnimationController>();
  }
  // The gait boolean that is on.
  [[nodiscard]] static int Gait(const CharController& runner) { return DriverOf(runner).currentAnimationHash(); }
  // Whether the action trigger was set (nothing consumes triggers in these controllers).
  [[nodiscard]] static bool Triggered(const CharController& runner, int trigger) {
    return AnimatorOf(runner).GetBool(trigger);
  }
  [[nodiscard]] static float Shape(const CharController& runner) {
    return runner.gameObject().GetComponent<engine::SkinnedMeshRenderer>()->GetBlendShapeWeight(0);
  }

 private:
  static void Configure(CharController& runner, CharacterState state) {
    runner._currentCharacterState = state;
    runner._newState = state;
    runner._movementSpeed = SpeedOf(state);
    for (CharacterState s : {CharacterState::Skinny, CharacterState::Fit, CharacterState::Fat}) {
      CharacterData data;
      data.characterState = s;
      data.BlendShapeValue1 = ShapeOf(s);
      data.Scale = 1;  // the mover keeps its size
      data.MovementSpeed = SpeedOf(s);
      runner._characterDatas.push_back(data);
    }
    runner._skinnedMeshRenderers = {runner.gameObject().GetComponent<engine::SkinnedMeshRenderer>()};
    runner._animationController = runner.gameObject().GetComponent<AnimationController>();
  }
};

}  // namespace areas_test
