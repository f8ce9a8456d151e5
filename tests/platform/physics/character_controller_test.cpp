// The capsule mover: landing and grounding, sliding along walls, steps and slopes, hits, and
// that it neither moves nor hears anything unless it is told to move.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "tests/platform/physics/physics_fixture.h"

namespace physics_test {
namespace {

using engine::CharacterController;
using engine::CollisionFlags;
using engine::HasFlag;
using testing_support::ExpectNear;

class MoverTest : public PhysicsFixture {
 protected:
  // A wall whose face toward the origin is x = 2.
  engine::BoxCollider& Wall() { return Box("wall", {2.5f, 2, 0}, {1, 4, 40}); }
};

TEST_F(MoverTest, LandsOnTheFloorAndKnowsWhenItIsGrounded) {
  Floor();
  auto& mover = Mover("runner", {0, 3, 0});
  Step();
  mover.Move({0, -0.5f, 0});
  EXPECT_FALSE(mover.isGrounded());
  EXPECT_NEAR(mover.transform().position().y, 2.5f, 1e-5f);
  for (int i = 0; i < 4; ++i) mover.Move({0, -0.5f, 0});
  EXPECT_TRUE(mover.isGrounded());
  EXPECT_TRUE(HasFlag(mover.collisionFlags(), CollisionFlags::Below));
  EXPECT_NEAR(mover.transform().position().y, 1.0f, 1e-5f);  // the capsule's bottom on y = 0
  mover.Move({0.2f, 0, 0});  // walking on: still on the ground
  EXPECT_TRUE(mover.isGrounded());
  EXPECT_NEAR(mover.transform().position().y, 1.0f, 1e-5f);
  EXPECT_EQ(mover.Move({0, 0.5f, 0}), CollisionFlags::None);  // going up leaves it
  EXPECT_FALSE(mover.isGrounded());
  mover.Move({0, -10, 0});
  EXPECT_TRUE(mover.isGrounded());
  EXPECT_NEAR(mover.transform().position().y, 1.0f, 1e-5f);
}

TEST_F(MoverTest, SlidesAlongAWallKeepingTheMotionAlongIt) {
  Floor();
  Wall();
  auto& mover = Mover("runner", {0, 1, 0});
  Probe& probe = Listen(mover);
  for (int i = 0; i < 20; ++i) mover.Move({0.3f, 0, 0.3f});
  ExpectNear(mover.transform().position(), {1.5f, 1, 6.0f}, 1e-4f);
  EXPECT_TRUE(HasFlag(mover.collisionFlags(), CollisionFlags::Sides));
  ASSERT_FALSE(probe.hits.empty());
  for (const auto& hit : probe.hits) {
    EXPECT_EQ(hit.collider->name(), "wall");
    ExpectNear(hit.normal, {-1, 0, 0});
    EXPECT_NEAR(hit.point.x, 2.0f, 1e-4f);
  }
  // It reached the wall on the 5th move (x 1.5) and was against it on every later one.
  EXPECT_EQ(probe.hits.size(), 15u);
}

TEST_F(MoverTest, ClimbsStepsUpToItsStepOffsetAndIsBlockedByTallerOnes) {
  struct Row {
    float height;
    float stepOffset;
    bool climbs;
  };
  // Below the bottom sphere's centre (0.5 up) a step's edge meets the sphere; above it, its face
  // meets the capsule's side, and only lifting the mover takes it up.
  const Row rows[] = {{0.15f, 0.3f, true},  {0.29f, 0.3f, true},  {0.35f, 0.3f, false},
                      {0.8f, 0.3f, false},  {0.55f, 0.6f, true},  {0.8f, 0.9f, true},
                      {0.65f, 0.6f, false}, {1.2f, 0.9f, false}};
  Floor();
  std::vector<CharacterController*> movers;
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const float lane = 4.0f * static_cast<float>(i) - 14;  // all on the floor (x -20 to 20)
    Box("step" + std::to_string(i), {lane, rows[i].height * 0.5f, 6}, {2, rows[i].height, 6});
    auto& m = Mover("runner" + std::to_string(i), {lane, 1, 0});
    m.SetStepOffset(rows[i].stepOffset);
    movers.push_back(&m);
  }
  Step();
  for (int frame = 0; frame < 60; ++frame)
    for (CharacterController* m : movers) {
      m->Move({0, -0.2f, 0});
      m->Move({0, 0, 0.1f});
    }
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE("step height " + std::to_string(rows[i].height) + ", step offset " +
                 std::to_string(rows[i].stepOffset));
    const Vector3 at = movers[i]->transform().position();
    if (rows[i].climbs) {
      EXPECT_NEAR(at.z, 6.0f, 1e-3f);
      EXPECT_NEAR(at.y, 1.0f + rows[i].height, 1e-3f);
    } else {
      // Against the step: its edge (at z = 3) touches the bottom sphere, or its face the side.
      const float below = std::max(0.0f, 0.5f - rows[i].height);
      EXPECT_NEAR(at.z, 3.0f - std::sqrt(0.25f - below * below), 1e-3f);
      EXPECT_NEAR(at.y, 1.0f, 1e-3f);
    }
    EXPECT_TRUE(movers[i]->isGrounded());
  }
}

TEST_F(MoverTest, StandsOnWalkableSlopesAndSlidesDownSteeperOnes) {
  struct Row {
    float degrees;
    bool holds;
  };
  for (const Row row : {Row{30, true}, Row{60, false}}) {
    SCOPED_TRACE("slope " + std::to_string(row.degrees));
    const float lane = row.degrees * 10;  // far apart
    const engine::Quaternion tilt = engine::Quaternion::Euler(0, 0, row.degrees);
    const Vector3 n = tilt * Vector3{0, 1, 0};
    auto& slope = Box("slope", Vector3{0, 0, lane} - n * 0.5f, {30, 1, 10});
    slope.transform().SetRotation(tilt);
    // The bottom sphere touches the slope; the capsule's centre is half a segment above it.
    auto& mover = Mover("runner", Vector3{0, 0, lane} + n * 0.5f + Vector3{0, 0.5f, 0});
    const Vector3 start = mover.transform().position();
    Step();
    for (int i = 0; i < 50; ++i) mover.Move({0, -0.2f, 0});
    const Vector3 end = mover.transform().position();
    if (row.holds) {
      EXPECT_TRUE(mover.isGrounded());
      ExpectNear(end, start, 1e-3f);
    } else {
      EXPECT_FALSE(mover.isGrounded());
      EXPECT_LT(end.y, start.y - 2);
      EXPECT_GT(std::fabs(end.x - start.x), 1);
    }
  }
}

TEST_F(MoverTest, NeitherMovesNorHearsAnythingWithoutAMove) {
  Floor();
  Wall();
  Box("gate", {1.5f, 1, 2}, {4, 2, 1}, true);  // 1 unit ahead of the capsule
  auto& mover = Mover("runner", {1.5f, 1, 0});  // touching the floor and the wall
  Probe& probe = Listen(mover);
  // A crate dropped on its head: it rests there; the mover does not give way.
  auto& crate = Box("crate", {1.4f, 6, 0}, {1, 1, 1});  // clear of the wall
  Body(crate);
  Listen(crate);
  Step(100);
  EXPECT_EQ(mover.transform().position(), Vector3(1.5f, 1, 0));
  EXPECT_TRUE(probe.hits.empty());
  EXPECT_FALSE(mover.isGrounded());  // never moved, so never looked
  EXPECT_NEAR(crate.transform().position().y, 2.5f, 1e-3f);
  EXPECT_EQ(Take(), (std::vector<std::string>{"crate collision runner", "runner collision crate"}));
}

TEST_F(MoverTest, ReportsEachColliderOncePerMoveAfterItHasBeenPlaced) {
  Floor();
  Wall();
  auto& mover = Mover("runner", {0, 1, 0});
  Probe& probe = Listen(mover);
  const Vector3 motion{2, -0.5f, 0};
  mover.Move(motion);  // many short steps, each pushed out of the floor and then the wall
  ASSERT_EQ(probe.hits.size(), 2u);
  const Vector3 placed{1.5f, 1, 0};
  ExpectNear(mover.transform().position(), placed, 1e-4f);
  for (std::size_t i = 0; i < probe.hits.size(); ++i) {
    const auto& hit = probe.hits[i];
    ExpectNear(probe.moverPositionAtHit[i], placed, 1e-4f);
    ExpectNear(hit.moveDirection, motion.normalized());
    EXPECT_GE(hit.moveLength, 0.0f);
    EXPECT_LE(hit.moveLength, motion.magnitude());
    EXPECT_EQ(hit.controller, &mover);
    if (hit.collider->name() == "wall") {
      ExpectNear(hit.normal, {-1, 0, 0});
      EXPECT_NEAR(hit.point.x, 2.0f, 1e-4f);
    } else {
      EXPECT_EQ(hit.collider->name(), "floor");
      ExpectNear(hit.normal, {0, 1, 0});
      EXPECT_NEAR(hit.point.y, 0.0f, 1e-4f);
    }
  }
  EXPECT_NE(probe.hits[0].collider, probe.hits[1].collider);

  // Walking onto a low step lifts it at every short step of one Move: one hit still.
  auto& kerb = Box("kerb", {-20, 0.075f, 4}, {2, 0.15f, 4});
  auto& climber = Mover("climber", {-20, 1, 0});
  Probe& climbed = Listen(climber);
  Probe& bumped = Listen(kerb);  // what was run into hears it too
  climber.Move({0, 0, 4});
  ASSERT_EQ(climbed.hits.size(), 1u);
  EXPECT_EQ(climbed.hits[0].collider->name(), "kerb");
  ASSERT_EQ(bumped.hits.size(), 1u);
  EXPECT_EQ(bumped.hits[0].controller, &climber);
  EXPECT_EQ(bumped.hits[0].collider, &kerb);
  EXPECT_NEAR(climber.transform().position().y, 1.15f, 1e-3f);

  // A round post brushed in passing: it is left along the tangent, one hit.
  Sphere("post", {-9.2f, 1, 3}, 0.5f);
  auto& brusher = Mover("brusher", {-10, 1, 0});
  Probe& brushed = Listen(brusher);
  brusher.Move({0, 0, 6});
  ASSERT_EQ(brushed.hits.size(), 1u);
  EXPECT_EQ(brushed.hits[0].collider->name(), "post");
  EXPECT_LT(brusher.transform().position().x, -10.01f);
  EXPECT_GT(brusher.transform().position().z, 4.0f);  // past the post; sliding round it costs some way

  // A hook may destroy what it hit; the other hit of that Move still arrives.
  probe.hits.clear();
  probe.onHit = [&](const engine::ControllerColliderHit& hit) {
    if (hit.collider->name() == "wall") world().DestroyImmediate(&hit.collider->gameObject());
  };
  mover.Move(motion);
  ASSERT_EQ(probe.hits.size(), 2u);
  probe.onHit = nullptr;
  probe.hits.clear();
  mover.Move({1, 0, 0});  // the wall is gone
  EXPECT_TRUE(probe.hits.empty());
  EXPECT_NEAR(mover.transform().position().x, 2.5f, 1e-4f);
}

TEST_F(MoverTest, SwitchedOffItNeitherMovesNorBlocks) {
  auto& parked = Mover("parked", {0, 1, 0});
  parked.SetEnabled(false);
  EXPECT_EQ(parked.Move({1, 0, 0}), CollisionFlags::None);
  EXPECT_EQ(parked.Move({1, 0, 0}), CollisionFlags::None);
  EXPECT_EQ(parked.transform().position(), Vector3(0, 1, 0));
  EXPECT_EQ(log().CountContaining("Move was called while it is switched off"), 1u);
  EXPECT_FALSE(engine::Physics::Raycast({-5, 1, 0}, {1, 0, 0}));

  auto& walker = Mover("walker", {-3, 1, 0});
  for (int i = 0; i < 12; ++i) walker.Move({0.5f, 0, 0});
  EXPECT_NEAR(walker.transform().position().x, 3.0f, 1e-4f);  // through where the parked one is

  parked.SetEnabled(true);
  for (int i = 0; i < 12; ++i) walker.Move({-0.5f, 0, 0});
  EXPECT_NEAR(walker.transform().position().x, 1.0f, 1e-4f);  // against it now
  EXPECT_EQ(parked.transform().position(), Vector3(0, 1, 0));
}

}  // namespace
}  // namespace physics_test
