// Raycasts (masks, lengths, triggers, rays from inside) and the layer table.

#include <gtest/gtest.h>

#include <string>

#include "tests/platform/physics/physics_fixture.h"

namespace physics_test {
namespace {

using engine::LayerMask;
using engine::Physics;
using engine::RaycastHit;
using engine::TriggerQuery;
using testing_support::ExpectNear;

// Along +z from the origin at height 1: a runner (layer "Character") at z 5, an obstacle area
// (a trigger) at z 7, a wall at z 10, and the floor below.
class RaycastTest : public PhysicsFixture {
 protected:
  // Positions are centres, so the near faces are at half a depth less: the runner's at 5 - 0.5 =
  // 4.5, the area's at 7.5 - 0.5 = 7 and the wall's at 10.5 - 0.5 = 10. The distances in the tests
  // come from these.
  RaycastTest() {
    Floor();
    auto& runner = Mover("runner", {0, 1, 5});
    // Moves only the runner off the Default layer, which lets a mask pick it out or leave it out.
    runner.gameObject().SetLayer(LayerMask::kCharacterLayer);
    Box("area", {0, 1, 7.5f}, {4, 2, 1}, true);
    Box("wall", {0, 2, 10.5f}, {10, 4, 1});
    Step();
  }
};

TEST_F(RaycastTest, FindsTheNearestColliderOnTheMasksLayersWithinTheLength) {
  const int everything = LayerMask::kEverything;
  const int defaults = LayerMask::GetMask("Default");
  const int characters = LayerMask::GetMask("Character");
  struct Row {
    const char* what;
    Vector3 origin, direction;
    float length;
    int mask;
    TriggerQuery triggers;
    const char* hit;  // nullptr: nothing
    // Measured from the origin in world units, whatever the length of the direction.
    float distance;
  };
  // A ray that starts inside a collider passes over that one and finds the next: from z 5 the area
  // is 7 - 5 = 2 away, and from z 7.5 the wall is 10 - 7.5 = 2.5 away. The zero length row starts
  // exactly on the runner's surface and still finds nothing.
  const Row rows[] = {
      {"nearest first", {0, 1, 0}, {0, 0, 1}, Physics::kInfinity, everything, TriggerQuery::Include, "runner", 4.5f},
      {"direction need not be unit", {0, 1, 0}, {0, 0, 7}, 100, everything, TriggerQuery::Include, "runner", 4.5f},
      {"mask leaves the runner out", {0, 1, 0}, {0, 0, 1}, 100, defaults, TriggerQuery::Include, "area", 7.0f},
      {"triggers left out", {0, 1, 0}, {0, 0, 1}, 100, defaults, TriggerQuery::Ignore, "wall", 10.0f},
      {"only characters", {0, 1, 0}, {0, 0, 1}, 100, characters, TriggerQuery::Include, "runner", 4.5f},
      {"just long enough", {0, 1, 0}, {0, 0, 1}, 4.5f, everything, TriggerQuery::Include, "runner", 4.5f},
      {"too short", {0, 1, 0}, {0, 0, 1}, 4.4f, everything, TriggerQuery::Include, nullptr, 0},
      {"zero length", {0, 1, 4.5f}, {0, 0, 1}, 0, everything, TriggerQuery::Include, nullptr, 0},
      {"negative length", {0, 1, 0}, {0, 0, 1}, -5, everything, TriggerQuery::Include, nullptr, 0},
      {"zero direction", {0, 1, 0}, {0, 0, 0}, 100, everything, TriggerQuery::Include, nullptr, 0},
      {"empty mask", {0, 1, 0}, {0, 0, 1}, 100, 0, TriggerQuery::Include, nullptr, 0},
      {"from inside the runner", {0, 1, 5}, {0, 0, 1}, 100, everything, TriggerQuery::Include, "area", 2.0f},
      {"from inside the area", {0, 1, 7.5f}, {0, 0, 1}, 100, everything, TriggerQuery::Include, "wall", 2.5f},
      {"down onto the floor", {3, 5, 0}, {0, -1, 0}, 100, everything, TriggerQuery::Include, "floor", 5.0f},
      {"away from everything", {0, 1, 0}, {0, 0, -1}, 1000, everything, TriggerQuery::Include, nullptr, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    RaycastHit hit;
    // A value no real hit can have, so a miss that wrote to the result would show.
    hit.distance = -1;
    const bool found = Physics::Raycast(row.origin, row.direction, row.length, row.mask, hit, row.triggers);
    // The overload that takes no result must agree with the other one on every row.
    EXPECT_EQ(Physics::Raycast(row.origin, row.direction, row.length, row.mask, row.triggers), found);
    if (row.hit == nullptr) {
      EXPECT_FALSE(found);
      EXPECT_EQ(hit.distance, -1);  // untouched
      continue;
    }
    ASSERT_TRUE(found);
    EXPECT_EQ(hit.collider->name(), row.hit);
    EXPECT_NEAR(hit.distance, row.distance, 1e-4f);
    // The direction is normalized because one row passes a length of 7. Its point is still (0, 1,
    // 4.5), and not seven times as far along.
    ExpectNear(hit.point, row.origin + row.direction.normalized() * row.distance, 1e-4f);
  }
  EXPECT_EQ(log().Entries().size(), 0u);  // none of these is a mistake worth a line
}

TEST_F(RaycastTest, ReportsTheSurfaceNormal) {
  RaycastHit hit;
  // At x 3, z 0 the way down is clear of the runner and the area, so the ray reaches the floor.
  ASSERT_TRUE(Physics::Raycast({3, 5, 0}, {0, -1, 0}, 100, LayerMask::kEverything, hit));
  ExpectNear(hit.normal, {0, 1, 0});
  // The Default mask drops the runner and Ignore drops the area, which leaves the wall. Its normal
  // points back towards the ray's origin.
  ASSERT_TRUE(Physics::Raycast({0, 1, 0}, {0, 0, 1}, 100, LayerMask::GetMask("Default"), hit, TriggerQuery::Ignore));
  ExpectNear(hit.normal, {0, 0, -1});
  // Comes from the side at the height of the runner's middle, where the capsule is a straight
  // cylinder, so the normal is level. The surface is at x 0.5, hence 3 - 0.5 = 2.5.
  ASSERT_TRUE(Physics::Raycast({3, 1, 5}, {-1, 0, 0}, 100, LayerMask::kEverything, hit));
  EXPECT_EQ(hit.collider->name(), "runner");
  ExpectNear(hit.normal, {1, 0, 0});
  EXPECT_NEAR(hit.distance, 2.5f, 1e-4f);
}

TEST(LayerMask, NamesNumbersAndMasks) {
  // Made before the first lookup so that it holds every warning the counts below expect.
  engine::LogCapture log;
  EXPECT_EQ(LayerMask::NameToLayer("Default"), 0);
  EXPECT_EQ(LayerMask::NameToLayer("Character"), 8);
  EXPECT_EQ(LayerMask::LayerToName(8), "Character");
  EXPECT_EQ(LayerMask::LayerToName(5), "");
  EXPECT_EQ(LayerMask::GetMask("Default", "Character"), 0x101);
  // Layer 5 is within range, so asking for its name logs nothing, unlike 32 and -1 further down.
  EXPECT_TRUE(log.Entries().empty());

  EXPECT_EQ(LayerMask::NameToLayer("character"), -1);  // names are exact
  // The unknown name adds no bit and the known one still counts: 1 << 8 = 0x100.
  EXPECT_EQ(LayerMask::GetMask("Character", "Nowhere"), 0x100);
  EXPECT_EQ(LayerMask::LayerToName(32), "");
  EXPECT_EQ(LayerMask::LayerToName(-1), "");
  EXPECT_EQ(log.Count(engine::LogType::Warning, "LayerMask: there is no layer named 'character'"), 1u);
  EXPECT_EQ(log.Count(engine::LogType::Warning, "LayerMask: there is no layer named 'Nowhere'"), 1u);
  // One line for 32 and one for -1, the values just past each end of the range.
  EXPECT_EQ(log.CountContaining("is not between 0 and 31"), 2u);

  // Layer 9 is used because 0 and 8 already have names, and a layer that has one refuses another,
  // as the Runner call shows.
  EXPECT_TRUE(LayerMask::SetLayerName(9, "Obstacle"));
  EXPECT_EQ(LayerMask::NameToLayer("Obstacle"), 9);
  EXPECT_TRUE(LayerMask(LayerMask::GetMask("Obstacle")).Contains(9));
  // Drops the earlier warnings so that the count of three covers just the refusals that follow.
  log.Clear();
  EXPECT_FALSE(LayerMask::SetLayerName(8, "Runner"));       // keeps its name
  EXPECT_FALSE(LayerMask::SetLayerName(10, "Obstacle"));    // taken
  EXPECT_FALSE(LayerMask::SetLayerName(40, "Far"));
  EXPECT_EQ(log.Messages(engine::LogType::Warning).size(), 3u);
  EXPECT_EQ(LayerMask::NameToLayer("Character"), 8);
  EXPECT_TRUE(LayerMask::SetLayerName(9, ""));
  EXPECT_EQ(LayerMask::LayerToName(9), "");
}

}  // namespace
}  // namespace physics_test
