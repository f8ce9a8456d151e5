#pragma once
// The track of the obstacle-area tests (areas_fixture.h) with what the path-driven areas need
// besides: runners with hips that can spin and a body that physics can fling, markers, and area
// volumes that cover one lane only.

#include <string>

#include "platform/core/game_object.h"
#include "platform/core/math.h"
#include "platform/physics/box_collider.h"
#include "platform/physics/capsule_collider.h"
#include "platform/physics/rigidbody.h"
#include "platform/tween/tween_module.h"
#include "tests/support/expect_near.h"
#include "tests/track/areas_fixture.h"

namespace paths_test {

using areas_test::AreasFixture;
using engine::Vector3;

class PathsFixture : public AreasFixture {
 protected:
  // A child "Hips" above the runner's middle, named as its hips.
  static engine::Transform& GiveHips(CharController& runner) {
    engine::GameObject& hips = runner.world().CreateGameObject("Hips");
    hips.transform().SetParent(&runner.transform(), false);
    hips.transform().SetLocalPosition({0, 0.2f, 0});
    runner._hipsTransform = &hips.transform();
    return hips.transform();
  }
  // A kinematic body on the runner and a child "Landing body" whose capsule (the mover's size,
  // switched off) is the collider the body lands with.
  static engine::Rigidbody& GiveBody(CharController& runner) {
    auto& body = runner.gameObject().AddComponent<engine::Rigidbody>();
    body.SetIsKinematic(true);
    engine::GameObject& landing = runner.world().CreateGameObject("Landing body");
    landing.transform().SetParent(&runner.transform(), false);
    auto& capsule = landing.AddComponent<engine::CapsuleCollider>();
    capsule.SetRadius(0.5f);
    capsule.SetHeight(2);
    capsule.SetEnabled(false);
    return body;
  }
  [[nodiscard]] static engine::CapsuleCollider* LandingCollider(const CharController& runner) {
    return runner.gameObject().GetComponentInChildren<engine::CapsuleCollider>();
  }

  engine::Transform& Marker(const std::string& name, Vector3 position) {
    engine::GameObject& object = world().CreateGameObject(name);
    object.transform().SetPosition(position);
    return object.transform();
  }

  // A trigger 2.6 wide (one lane) from z to z + depth, from just below the floor up, on the
  // object placed at (x, 0, z), with the component T.
  template <class T>
  T& LaneTrigger(const std::string& name, float x, float z, float depth) {
    engine::GameObject& object = world().CreateGameObject(name);
    object.transform().SetPosition({x, 0, z});
    auto& box = object.AddComponent<engine::BoxCollider>();
    box.SetCenter({0, 1.25f, depth * 0.5f});
    box.SetSize({2.6f, 3, depth});
    box.SetIsTrigger(true);
    return object.AddComponent<T>();
  }
  // The same for a state-testing area that demands `need`.
  template <class T>
  T& LaneArea(const std::string& name, float x, float z, float depth, CharacterState need) {
    T& area = LaneTrigger<T>(name, x, z, depth);
    area._needCharacterState = need;
    return area;
  }

  [[nodiscard]] static engine::Animator& AnimatorOn(const CharController& runner) { return AnimatorOf(runner); }
};

}  // namespace paths_test
