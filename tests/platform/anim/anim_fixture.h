#pragma once
// A world on the manual clock with helpers to make animators, and the runner's gaits as a
// controller: idle, run and crawl loop; jump plays once and cuts in on its trigger; the gaits wait
// for a jump to end (exit time 1). Frames are 0.1 s so times in the tests read plainly.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

#include "platform/anim/animator.h"
#include "platform/core/game_object.h"
#include "tests/support/world_fixture.h"

namespace anim_test {

using engine::AnimatorConditionDesc;
using engine::AnimatorControllerDesc;
using engine::AnimatorLayerDesc;
using engine::AnimatorParameterType;
using engine::AnimatorStateDesc;
using engine::AnimatorTransitionDesc;

inline constexpr double kStep = 0.1;

inline AnimatorTransitionDesc To(std::string to, std::vector<AnimatorConditionDesc> conditions, float exitTime = -1,
                                 std::string from = "") {
  AnimatorTransitionDesc t;
  t.from = std::move(from);
  t.to = std::move(to);
  t.conditions = std::move(conditions);
  t.exitTime = exitTime;
  return t;
}

// One layer of gaits; layers of the same shape make the body-state layers.
inline AnimatorLayerDesc GaitLayer(std::string name, float weight = 1) {
  AnimatorLayerDesc l;
  l.name = std::move(name);
  l.defaultWeight = weight;
  l.states = {{"Idle", 2.0f, true}, {"Run", 0.8f, true}, {"Crawl", 1.0f, true}, {"Jump", 1.2f, false}};
  l.transitions = {
      To("Jump", {{"TriggerJumping", true}}),
      To("Run", {{"IsRunning", true}}, 1),
      To("Crawl", {{"IsCrawling", true}}, 1),
      To("Idle", {{"IsRunning", false}, {"IsCrawling", false}}, 1),
  };
  return l;
}

inline AnimatorControllerDesc RunnerDesc() {
  AnimatorControllerDesc d;
  d.name = "Runner";
  d.parameters = {{"IsRunning", AnimatorParameterType::Bool, false},
                  {"IsCrawling", AnimatorParameterType::Bool, false},
                  {"IsGrounded", AnimatorParameterType::Bool, true},
                  {"TriggerJumping", AnimatorParameterType::Trigger, false}};
  d.layers = {GaitLayer("Base Layer")};
  return d;
}

inline std::shared_ptr<const engine::AnimatorController> Make(AnimatorControllerDesc desc) {
  std::string error;
  auto c = engine::AnimatorController::Create(std::move(desc), &error);
  EXPECT_NE(c, nullptr) << error;
  return c;
}

class AnimFixture : public testing_support::WorldFixture {
 protected:
  engine::Animator& MakeAnimator(AnimatorControllerDesc desc = RunnerDesc(), const char* name = "Runner") {
    auto& a = world().CreateGameObject(name).AddComponent<engine::Animator>();
    a.SetController(Make(std::move(desc)));
    return a;
  }
  void Step(int frames = 1) { RunFrames(frames, kStep); }
  static bool Plays(const engine::Animator& a, const char* state, int layer = 0) {
    return a.GetCurrentStateInfo(layer).IsName(state);
  }
};

}  // namespace anim_test
