// Rigid bodies: falling to rest, collision enter, impulses and the other force modes, kinematic
// bodies, stacks, and the same run giving the same numbers.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "tests/platform/physics/physics_fixture.h"

namespace physics_test {
namespace {

using engine::ForceMode;
using engine::Rigidbody;
using testing_support::ExpectNear;

class BodyTest : public PhysicsFixture {};

TEST_F(BodyTest, FallsToRestOnTheFloorAndReportsTheImpactOnce) {
  struct Row {
    const char* shape;
    float restHeight;  // of its centre
  };
  Listen(Floor());
  std::vector<engine::Collider*> shapes;
  shapes.push_back(&Box("box", {0, 5, 0}, {1, 1, 1}));
  shapes.push_back(&Sphere("ball", {3, 5, 0}, 0.25f));
  auto& capsule = Object("pill", {6, 5, 0}).AddComponent<engine::CapsuleCollider>();
  capsule.SetDirection(engine::CapsuleDirection::X);  // lying down
  capsule.SetRadius(0.3f);
  capsule.SetHeight(2);
  shapes.push_back(&capsule);
  const Row rows[] = {{"box", 0.5f}, {"ball", 0.25f}, {"pill", 0.3f}};
  std::vector<Probe*> probes;
  for (auto* s : shapes) {
    Body(*s);
    probes.push_back(&Listen(*s));
  }
  Step(150);  // 3 s
  for (std::size_t i = 0; i < shapes.size(); ++i) {
    SCOPED_TRACE(rows[i].shape);
    auto& body = *shapes[i]->attachedRigidbody();
    EXPECT_NEAR(body.position().y, rows[i].restHeight, 1e-3f);
    EXPECT_NEAR(body.velocity().magnitude(), 0.0f, 1e-3f);
    ASSERT_EQ(probes[i]->collisions.size(), 1u);
    const engine::Collision& hit = probes[i]->collisions[0];
    EXPECT_EQ(hit.collider->name(), "floor");
    EXPECT_EQ(hit.rigidbody, nullptr);
    ExpectNear(hit.normal, {0, 1, 0}, 1e-3f);
    // Fell about 4.5 units: it met the floor at close to sqrt(2 g h).
    EXPECT_NEAR(hit.relativeVelocity.y, -std::sqrt(2 * 9.81f * (5 - rows[i].restHeight)), 0.3f);
  }
  // The floor heard each impact once too, from its side.
  const auto seen = Take();
  for (const char* name : {"box", "ball", "pill"}) {
    EXPECT_EQ(std::count(seen.begin(), seen.end(), std::string("floor collision ") + name), 1) << name;
    EXPECT_EQ(std::count(seen.begin(), seen.end(), std::string(name) + " collision floor"), 1) << name;
  }
}

TEST_F(BodyTest, AnImpulseFlingsARestingBodyWhichLandsAndRestsAgain) {
  Floor();
  auto& crate = Box("crate", {0, 0.5f, 0}, {1, 1, 1});
  Rigidbody& body = Body(crate);
  body.SetMass(2);
  Probe& probe = Listen(crate);
  Step(10);
  ASSERT_NEAR(body.position().y, 0.5f, 1e-4f);
  ASSERT_EQ(probe.collisions.size(), 1u);

  body.AddForce({0, 10, 4}, ForceMode::Impulse);
  ExpectNear(body.velocity(), {0, 5, 2});  // impulse / mass, at once
  float peak = 0;
  for (int i = 0; i < 100; ++i) {
    Step();
    peak = std::max(peak, body.position().y);
  }
  EXPECT_NEAR(peak - 0.5f, 25 / (2 * 9.81f), 0.06f);  // v^2 / 2g
  EXPECT_NEAR(body.position().y, 0.5f, 1e-3f);
  EXPECT_NEAR(body.velocity().magnitude(), 0.0f, 1e-3f);
  // In the air for 2 v / g, about 1 s at 2 units/s; friction takes a little more on landing.
  EXPECT_GT(body.position().z, 1.8f);
  EXPECT_LT(body.position().z, 2.3f);
  EXPECT_EQ(probe.collisions.size(), 2u);  // it parted from the floor and met it again
}

TEST_F(BodyTest, ForceModesChangeTheVelocityAsTheirUnitsSay) {
  struct Row {
    ForceMode mode;
    const char* name;
    float after;  // speed after one step of a force of 10 on a mass of 2
  };
  const float dt = static_cast<float>(kStep);
  const Row rows[] = {{ForceMode::Force, "Force", 10 / 2.0f * dt},
                      {ForceMode::Acceleration, "Acceleration", 10 * dt},
                      {ForceMode::Impulse, "Impulse", 10 / 2.0f},
                      {ForceMode::VelocityChange, "VelocityChange", 10}};
  std::vector<Rigidbody*> bodies;
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    auto& ball = Sphere(rows[i].name, {0, 10.0f * static_cast<float>(i), 0}, 0.5f);
    Rigidbody& b = Body(ball);
    b.SetMass(2);
    b.SetUseGravity(false);
    b.AddForce({10, 0, 0}, rows[i].mode);
    bodies.push_back(&b);
  }
  Step();
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(rows[i].name);
    EXPECT_NEAR(bodies[i]->velocity().x, rows[i].after, 1e-5f);
    EXPECT_NEAR(bodies[i]->position().x, rows[i].after * dt, 1e-5f);
  }
  Step();  // forces last one step; the velocities they gave remain
  for (std::size_t i = 0; i < std::size(rows); ++i) EXPECT_NEAR(bodies[i]->velocity().x, rows[i].after, 1e-5f);
}

TEST_F(BodyTest, DragSlowsAndGravityCanBeSwitchedOff) {
  auto& floating = Sphere("floating", {0, 10, 0}, 0.5f);
  Rigidbody& a = Body(floating);
  a.SetUseGravity(false);
  a.SetVelocity({4, 0, 0});
  a.SetDrag(1);
  auto& falling = Sphere("falling", {20, 10, 0}, 0.5f);
  Rigidbody& b = Body(falling);
  Step(50);  // 1 s
  EXPECT_NEAR(a.position().y, 10.0f, 1e-5f);
  EXPECT_NEAR(a.velocity().x, 4 * std::pow(1 - 0.02f, 50.0f), 1e-3f);
  EXPECT_NEAR(b.velocity().y, -9.81f, 1e-3f);
  EXPECT_NEAR(b.position().y, 10 - 9.81f * 0.5f, 0.15f);  // about g t^2 / 2, stepped
}

TEST_F(BodyTest, KinematicBodiesIgnoreForcesAndPushDynamicOnesAside) {
  Floor();
  auto& paddle = Box("paddle", {-3, 0.5f, 0}, {1, 1, 1});
  Rigidbody& kinematic = Body(paddle, true);
  kinematic.AddForce({100, 0, 0}, ForceMode::VelocityChange);
  auto& crate = Box("crate", {0, 0.5f, 0}, {1, 1, 1});
  Rigidbody& dynamic = Body(crate);
  Probe& probe = Listen(crate);
  Step(5);
  EXPECT_EQ(paddle.transform().position(), Vector3(-3, 0.5f, 0));
  EXPECT_EQ(kinematic.velocity(), Vector3());
  for (int i = 1; i <= 40; ++i) {  // the paddle is moved by its transform, 0.1 per step
    paddle.transform().SetPosition({-3 + 0.1f * static_cast<float>(i), 0.5f, 0});
    Step();
  }
  EXPECT_NEAR(paddle.transform().position().x, 1.0f, 1e-5f);
  EXPECT_GE(dynamic.position().x, 2.0f - 1e-3f);  // kept ahead of the paddle
  EXPECT_NEAR(dynamic.position().y, 0.5f, 1e-3f);
  bool hitByPaddle = false;
  for (const auto& c : probe.collisions) hitByPaddle |= c.collider->name() == "paddle";
  EXPECT_TRUE(hitByPaddle);
}

TEST_F(BodyTest, BoxesStackOnEachOther) {
  Floor();
  auto& lower = Box("lower", {0, 0.5f, 0}, {1, 1, 1});
  Body(lower).SetMass(3);
  auto& upper = Box("upper", {0.2f, 3, 0}, {1, 1, 1});
  Body(upper);
  Probe& probe = Listen(upper);
  Step(150);
  // Neither sinks: the solver's passes carry the upper box's weight through to the floor.
  EXPECT_NEAR(lower.transform().position().y, 0.5f, 5e-4f);
  EXPECT_NEAR(upper.transform().position().y, 1.5f, 5e-4f);
  EXPECT_NEAR(upper.transform().position().x, 0.2f, 1e-3f);
  ASSERT_EQ(probe.collisions.size(), 1u);
  EXPECT_EQ(probe.collisions[0].collider->name(), "lower");
  EXPECT_EQ(probe.collisions[0].rigidbody, lower.attachedRigidbody());
}

// The same scene run twice gives the same numbers, bit for bit.
TEST_F(BodyTest, RunsAreDeterministic) {
  auto run = [](std::vector<Vector3>& path) {
    engine::ManualClock clock;
    engine::World w(clock);
    auto box = [&](const char* name, Vector3 at, Vector3 size) -> engine::BoxCollider& {
      auto& g = w.CreateGameObject(name);
      g.transform().SetPosition(at);
      auto& b = g.AddComponent<engine::BoxCollider>();
      b.SetSize(size);
      return b;
    };
    box("floor", {0, -0.5f, 0}, {40, 1, 40});
    std::vector<Rigidbody*> bodies;
    for (int i = 0; i < 6; ++i) {
      auto& c = box("crate", {0.3f * static_cast<float>(i), 1.0f + 1.2f * static_cast<float>(i), 0.1f * i}, {1, 1, 1});
      auto& b = c.gameObject().AddComponent<Rigidbody>();
      b.AddForce({1.0f * static_cast<float>(i % 3), 0, -0.5f}, ForceMode::Impulse);
      bodies.push_back(&b);
    }
    for (int step = 0; step < 120; ++step) {
      clock.Advance(engine::Time::kDefaultFixedDeltaTime);
      w.Step();
      for (Rigidbody* b : bodies) path.push_back(b->position());
    }
  };
  std::vector<Vector3> first, second;
  run(first);
  run(second);
  ASSERT_EQ(first.size(), second.size());
  for (std::size_t i = 0; i < first.size(); ++i) ASSERT_EQ(first[i], second[i]) << "at sample " << i;
}

}  // namespace
}  // namespace physics_test
