// Bad input: refused values leave a warning and the old value; zero sizes work; colliders and
// bodies whose transforms hold values that are not numbers sit out, once warned.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "tests/platform/physics/physics_fixture.h"

namespace physics_test {
namespace {

using engine::LayerMask;
using engine::LogType;
using engine::Physics;

// NaN compares false with everything, so a plain check such as "less than zero" does not catch it;
// the rows therefore try it separately from negative values.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

TEST_F(PhysicsFixture, RefusedValuesLeaveAWarningAndTheOldValue) {
  auto& box = Box("box", {0, 0, 0}, {1, 2, 3});
  auto& ball = Sphere("ball", {5, 0, 0}, 0.5f);
  // Nothing sets the pill's sizes, so its rows compare against the component's defaults, height 2
  // and radius 0.5.
  auto& pill = Object("pill", {10, 0, 0}).AddComponent<engine::CapsuleCollider>();
  auto& mover = Mover("runner", {15, 1, 0});
  auto& body = Body(ball);
  // A velocity other than zero lets the velocity and force rows tell a refused call from one that
  // resets the body.
  body.SetVelocity({1, 0, 0});
  struct Row {
    const char* what;
    std::function<void()> call;
    std::function<bool()> unchanged;
  };
  // The rows share their objects and run without a Step between them, since gravity would alter
  // the velocity they compare exactly. A value wrongly accepted in one row can also fail later
  // rows on the same object.
  const Row rows[] = {
      {"negative box size", [&] { box.SetSize({-1, 1, 1}); }, [&] { return box.size() == Vector3(1, 2, 3); }},
      {"box size not a number", [&] { box.SetSize({1, kNaN, 1}); }, [&] { return box.size() == Vector3(1, 2, 3); }},
      {"box center not a number", [&] { box.SetCenter({kInf, 0, 0}); }, [&] { return box.center() == Vector3(); }},
      {"negative radius", [&] { ball.SetRadius(-0.5f); }, [&] { return ball.radius() == 0.5f; }},
      {"radius not a number", [&] { ball.SetRadius(kNaN); }, [&] { return ball.radius() == 0.5f; }},
      {"negative capsule height", [&] { pill.SetHeight(-2); }, [&] { return pill.height() == 2.0f; }},
      {"infinite capsule radius", [&] { pill.SetRadius(kInf); }, [&] { return pill.radius() == 0.5f; }},
      {"negative mover radius", [&] { mover.SetRadius(-1); }, [&] { return mover.radius() == 0.5f; }},
      {"negative step offset", [&] { mover.SetStepOffset(-0.1f); }, [&] { return mover.stepOffset() == 0.3f; }},
      {"skin width not a number", [&] { mover.SetSkinWidth(kNaN); }, [&] { return mover.skinWidth() == 0.08f; }},
      {"slope limit not a number", [&] { mover.SetSlopeLimit(kNaN); }, [&] { return mover.slopeLimit() == 45.0f; }},
      {"a mover made a trigger", [&] { mover.SetIsTrigger(true); }, [&] { return !mover.isTrigger(); }},
      {"zero mass", [&] { body.SetMass(0); }, [&] { return body.mass() == 1.0f; }},
      {"negative mass", [&] { body.SetMass(-3); }, [&] { return body.mass() == 1.0f; }},
      {"mass not a number", [&] { body.SetMass(kNaN); }, [&] { return body.mass() == 1.0f; }},
      {"negative drag", [&] { body.SetDrag(-1); }, [&] { return body.drag() == 0.0f; }},
      {"velocity not a number", [&] { body.SetVelocity({kNaN, 0, 0}); },
       [&] { return body.velocity() == Vector3(1, 0, 0); }},
      {"impulse not a number", [&] { body.AddForce({0, kNaN, 0}, engine::ForceMode::Impulse); },
       [&] { return body.velocity() == Vector3(1, 0, 0); }},
      {"infinite force", [&] { body.AddForce({kInf, 0, 0}); }, [&] { return body.velocity() == Vector3(1, 0, 0); }},
      {"gravity not a number", [&] { Physics::SetGravity({0, kNaN, 0}); },
       [&] { return Physics::gravity() == Vector3(0, -9.81f, 0); }},
      {"motion not a number", [&] { mover.Move({kNaN, 0, 0}); },
       [&] { return mover.transform().position() == Vector3(15, 1, 0); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    log().Clear();
    row.call();
    EXPECT_TRUE(row.unchanged());
    EXPECT_EQ(log().Messages(LogType::Warning).size(), 1u);
    // Together with the line above this rules out an extra message of any other type, not just a
    // second warning.
    EXPECT_EQ(log().Entries().size(), 1u);
  }
  // Out of range but meaningful: clamped, no warning.
  log().Clear();
  mover.SetSlopeLimit(200);
  EXPECT_EQ(mover.slopeLimit(), 90.0f);
  EXPECT_TRUE(log().Entries().empty());
  // All of it still steps.
  Step(5);
  // Stepping exposes a bad value that was stored without showing in a getter, such as an infinite
  // force kept for the next step.
  EXPECT_TRUE(body.velocity().IsFinite());
}

TEST_F(PhysicsFixture, ZeroSizesAreFlatOrPointShapes) {
  auto& plane = Box("plane", {0, 0, 0}, {20, 0, 20});  // a floor with no thickness
  auto& mover = Mover("runner", {0, 3, 0});
  Box("block", {5, -0.5f, 0}, {2, 1, 2});  // a point needs something with an inside to rest on
  auto& dot = Sphere("dot", {5, 2, 0}, 0);
  Body(dot);
  Step(100);
  // One Move of 5 would end at y -2 if the flat box were missed. Stopped by it, the capsule rests
  // with its centre 1 above the plane.
  mover.Move({0, -5, 0});
  EXPECT_TRUE(mover.isGrounded());
  EXPECT_NEAR(mover.transform().position().y, 1.0f, 1e-4f);
  EXPECT_NEAR(dot.transform().position().y, 0.0f, 1e-3f);  // a point at rest on the block
  engine::RaycastHit hit;
  // This ray goes down at x -5, z -5, clear of the mover and the block but within the plane's 10
  // units to each side.
  ASSERT_TRUE(Physics::Raycast({-5, 5, -5}, {0, -1, 0}, 10, LayerMask::kEverything, hit));
  EXPECT_EQ(hit.collider, &plane);
  EXPECT_NEAR(hit.distance, 5.0f, 1e-4f);
}

TEST_F(PhysicsFixture, ATransformThatIsNotANumberTakesTheColliderOutUntilItIsSound) {
  auto& wall = Box("wall", {0, 1, 5}, {4, 2, 1});
  auto& runner = Mover("runner", {0, 1, 0});
  auto& ball = Sphere("ball", {10, 1, 0}, 0.5f);
  auto& ballBody = Body(ball);
  // Places both colliders while their transforms are still sound, so the test covers taking them
  // out of a running world.
  Step();
  wall.transform().SetPosition({kNaN, 1, 5});
  ball.transform().SetPosition({10, kNaN, 0});
  Step(50);
  // Fifty steps with a bad transform must give one warning per object, not one per step.
  EXPECT_EQ(log().CountContaining("the collider on 'wall'"), 1u);
  EXPECT_EQ(log().CountContaining("the body on 'ball'"), 1u);
  // The ray starts inside the runner's capsule, which is not reported, so a hit could only come
  // from the wall.
  EXPECT_FALSE(Physics::Raycast({0, 1, 0}, {0, 0, 1}, 100));
  for (int i = 0; i < 10; ++i) runner.Move({0, 0, 1});
  EXPECT_NEAR(runner.transform().position().z, 10.0f, 1e-4f);  // nothing stood in the way

  wall.transform().SetPosition({0, 1, 5});
  ball.transform().SetPosition({10, 1, 0});
  runner.transform().SetPosition({0, 1, 0});
  // Colliders follow their transforms at a step, so the restored positions need one before the ray
  // and the moves below.
  Step();
  engine::RaycastHit hit;
  // Starts at z 0.6, just outside the runner's 0.5 radius.
  ASSERT_TRUE(Physics::Raycast({0, 1, 0.6f}, {0, 0, 1}, 100, LayerMask::kEverything, hit));
  EXPECT_EQ(hit.collider, &wall);
  for (int i = 0; i < 10; ++i) runner.Move({0, 0, 1});
  // The wall's near face is at 5 - 0.5 = 4.5, and the capsule's radius of 0.5 stops its centre at
  // 4.0, although the ten moves add up to 10.
  EXPECT_NEAR(runner.transform().position().z, 4.0f, 1e-4f);
  EXPECT_TRUE(ballBody.position().IsFinite());
  EXPECT_LT(ballBody.position().y, 1.0f);  // falling again
}

TEST_F(PhysicsFixture, QueriesWithoutAWorldOrWithNonNumbersFindNothing) {
  Box("wall", {0, 0, 5}, {4, 4, 1});
  Step();
  log().Clear();
  EXPECT_FALSE(Physics::Raycast({kNaN, 0, 0}, {0, 0, 1}));
  EXPECT_FALSE(Physics::Raycast({0, 0, 0}, {0, kInf, 1}));
  EXPECT_FALSE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, kNaN));
  EXPECT_EQ(log().Messages(LogType::Warning).size(), 3u);
  // The same ray with sound numbers hits the wall, so the three misses above come from their
  // arguments and not from an empty scene.
  EXPECT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}));

  engine::World* current = engine::World::Current();
  engine::World::SetCurrent(nullptr);
  log().Clear();
  // EXPECT rather than ASSERT from here on: a failing ASSERT would leave the test before the
  // current world is put back.
  EXPECT_FALSE(Physics::Raycast({0, 0, 0}, {0, 0, 1}));
  // Having no world is logged as an error, while bad numbers give only a warning.
  EXPECT_EQ(log().Messages(LogType::Error).size(), 1u);
  engine::World::SetCurrent(current);
}

}  // namespace
}  // namespace physics_test
