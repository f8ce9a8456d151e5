// Where colliders are: placed by their transforms and every transform above them, followed
// when those change or are re-parented.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "tests/platform/physics/physics_fixture.h"

namespace physics_test {
namespace {

using engine::LayerMask;
using engine::Physics;
using engine::RaycastHit;
using testing_support::ExpectNear;

TEST_F(PhysicsFixture, HitsEachShapeWhereItsTransformPutsIt) {
  // Each under a parent that is moved, turned and scaled, hit along -z from z = 20.
  struct Row {
    const char* what;
    float x;         // lane of the ray
    float expectZ;   // where the surface is met
  };
  auto& parent = Object("parent", {0, 0, 5});
  parent.transform().SetLocalScale({2, 2, 2});
  auto add = [&](const char* name, Vector3 local) -> engine::GameObject& {
    engine::GameObject& g = Object(name, {});
    g.transform().SetParent(&parent.transform(), false);
    g.transform().SetLocalPosition(local);
    return g;
  };
  // A unit cube turned 45 degrees about y: its corner points at the ray, sqrt(2)/2 * 2 from its centre.
  add("cube", {0, 0, 0}).AddComponent<engine::BoxCollider>().transform().SetLocalEulerAngles({0, 45, 0});
  add("ball", {5, 0, 0}).AddComponent<engine::SphereCollider>().SetRadius(0.5f);  // radius 1 in the world
  auto& pill = add("pill", {10, 0, 0}).AddComponent<engine::CapsuleCollider>();
  pill.SetDirection(engine::CapsuleDirection::Z);  // along the ray: its tip is height / 2 * 2 out
  pill.SetRadius(0.25f);
  pill.SetHeight(3);
  const Row rows[] = {{"cube", 0, 5 + std::sqrt(2.0f)}, {"ball", 10, 6}, {"pill", 20, 8}};
  Step();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({row.x, 0, 20}, {0, 0, -1}, 100, LayerMask::kEverything, hit));
    EXPECT_EQ(hit.collider->name(), row.what);
    EXPECT_NEAR(hit.point.z, row.expectZ, 1e-3f);
  }
}

TEST_F(PhysicsFixture, CollidersFollowTheirTransformsAtTheNextStep) {
  auto& track = Object("track", {0, 0, 0});
  auto& block = Box("block", {}, {1, 1, 1});
  block.transform().SetParent(&track.transform(), false);
  block.transform().SetLocalPosition({0, 0, 10});
  Step();
  RaycastHit hit;
  ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, 100, LayerMask::kEverything, hit));
  EXPECT_NEAR(hit.distance, 9.5f, 1e-4f);
  // Moving the parent moves the child's collider, seen from the next step on (or at once, asked).
  track.transform().SetPosition({0, 0, 20});
  ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, 100, LayerMask::kEverything, hit));
  EXPECT_NEAR(hit.distance, 9.5f, 1e-4f);
  Step();
  ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, 100, LayerMask::kEverything, hit));
  EXPECT_NEAR(hit.distance, 29.5f, 1e-4f);
  track.transform().SetLocalScale({1, 1, 2});  // stretches the child's offset and size along z
  Physics::SyncTransforms();
  ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, 100, LayerMask::kEverything, hit));
  EXPECT_NEAR(hit.distance, 20 + 20 - 1, 1e-4f);
  // A collider on a mover's child goes where the mover's Move takes it.
  auto& runner = Mover("runner", {5, 0, 0});
  auto& pack = Box("pack", {5, 0, 0.6f}, {0.4f, 0.4f, 0.4f});
  pack.transform().SetParent(&runner.transform());
  Step();
  runner.Move({0, 0, 3});
  Step();
  ASSERT_TRUE(Physics::Raycast({5, 0, 10}, {0, 0, -1}, 100, LayerMask::kEverything, hit));
  EXPECT_EQ(hit.collider, &pack);
  EXPECT_NEAR(hit.point.z, 3.8f, 1e-4f);

  // Far moves re-place the tree's boxes; the tree answers right after many of them.
  for (int i = 0; i < 300; ++i) {
    track.transform().SetPosition({0, 0, static_cast<float>(i % 7) * 10});
    Step();
  }
  ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, 100, LayerMask::kEverything, hit));
  EXPECT_NEAR(hit.distance, 299 % 7 * 10 + 20 - 1, 1e-4f);
}

TEST_F(PhysicsFixture, ReparentedCollidersFollowTheirNewParent) {
  auto& shelf = Object("shelf", {0, 0, 0});
  auto& platform = Object("platform", {0, 0, 0});
  auto& crate = Box("crate", {0, 0, 10}, {1, 1, 1});
  crate.transform().SetParent(&shelf.transform());
  Step();
  crate.transform().SetParent(&platform.transform());  // world place kept: still at z 10
  world().DestroyImmediate(&shelf);                     // gone before any step saw the move
  Step();
  platform.transform().SetPosition({0, 0, 5});
  Step();
  RaycastHit hit;
  ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, 100, LayerMask::kEverything, hit));
  EXPECT_EQ(hit.collider, &crate);
  EXPECT_NEAR(hit.distance, 14.5f, 1e-4f);

  // Under a kinematic body it moves with the body: a standing trigger now hears of it.
  auto& gate = Box("gate", {0, 0, 40}, {4, 4, 1}, true);
  Listen(gate);
  auto& lift = Object("lift", {0, 0, 20});
  auto& carrier = lift.AddComponent<engine::Rigidbody>();
  carrier.SetIsKinematic(true);
  crate.transform().SetParent(&lift.transform());  // at z 15, 5 behind the lift
  EXPECT_EQ(crate.attachedRigidbody(), &carrier);
  Step();
  EXPECT_TRUE(Take().empty());
  lift.transform().SetPosition({0, 0, 45});  // the crate is carried into the gate at z 40
  Step();
  EXPECT_EQ(Take(), std::vector<std::string>{"gate enter crate"});
}

// Moves, re-parentings, destroys and switch-offs in a seeded order: after every step each collider
// is where its transform puts it, and nothing that was destroyed is looked at (ASan would say).
TEST_F(PhysicsFixture, ShuffledHierarchiesStayInStep) {
  std::uint32_t seed = 12345;
  auto next = [&](std::uint32_t n) {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) % n;
  };
  std::vector<engine::Ref<engine::GameObject>> holders;
  std::vector<engine::Ref<engine::BoxCollider>> boxes;
  auto holder = [&] {
    auto& g = Object("holder", {static_cast<float>(next(20)), 0, static_cast<float>(next(20))});
    holders.push_back(&g);
  };
  for (int i = 0; i < 10; ++i) holder();
  for (int i = 0; i < 24; ++i) {
    auto& b = Box("box", {static_cast<float>(next(30)), 1, 0}, {1, 1, 1});
    b.transform().SetParent(&holders[next(10)]->transform());
    boxes.push_back(&b);
  }
  auto live = [](auto& refs) {
    std::vector<std::remove_reference_t<decltype(*refs[0].Get())>*> out;
    for (auto& r : refs)
      if (r) out.push_back(r.Get());
    return out;
  };
  int checked = 0;
  for (int round = 0; round < 300; ++round) {
    auto hs = live(holders);
    auto bs = live(boxes);
    switch (next(9)) {
      case 0:  // move a holder
        hs[next(static_cast<std::uint32_t>(hs.size()))]->transform().SetLocalPosition(
            {static_cast<float>(next(40)), static_cast<float>(next(3)), static_cast<float>(next(40))});
        break;
      case 1:  // turn and scale one
        hs[next(static_cast<std::uint32_t>(hs.size()))]->transform().SetLocalEulerAngles({0, static_cast<float>(next(360)), 0});
        hs[next(static_cast<std::uint32_t>(hs.size()))]->transform().SetLocalScale({1, 1.0f + static_cast<float>(next(3)), 1});
        break;
      case 2:  // a box to another holder, or to the root
        if (!bs.empty()) {
          engine::Transform* to = next(4) == 0 ? nullptr : &hs[next(static_cast<std::uint32_t>(hs.size()))]->transform();
          bs[next(static_cast<std::uint32_t>(bs.size()))]->transform().SetParent(to);
        }
        break;
      case 3: {  // a holder under another one, when that makes no loop
        auto* child = hs[next(static_cast<std::uint32_t>(hs.size()))];
        auto* parent = hs[next(static_cast<std::uint32_t>(hs.size()))];
        if (!parent->transform().IsChildOf(child->transform())) child->transform().SetParent(&parent->transform());
        break;
      }
      case 4:  // a holder goes, at once or at the end of the frame, with what hangs from it
        if (hs.size() > 3) {
          auto* gone = hs[next(static_cast<std::uint32_t>(hs.size()))];
          if (next(2) == 0) {
            world().DestroyImmediate(gone);
          } else {
            engine::Destroy(gone);
          }
        }
        holder();
        break;
      default:  // a box off or on, or a new one
        if (!bs.empty() && next(2) == 0) {
          auto* b = bs[next(static_cast<std::uint32_t>(bs.size()))];
          b->SetEnabled(!b->enabled());
        } else {
          auto& b = Box("box", {0, 1, 0}, {1, 2, 1});
          b.transform().SetParent(&hs[next(static_cast<std::uint32_t>(hs.size()))]->transform(), false);
          boxes.push_back(&b);
        }
        break;
    }
    Step();
    for (auto* b : live(boxes)) {
      if (!b->isActiveAndEnabled()) continue;
      const auto want = b->ComputeShape(engine::Collider::PoseOf(b->transform())).Bounds();
      const auto got = b->bounds();
      ExpectNear(got.min, want.min, 1e-4f);
      ExpectNear(got.max, want.max, 1e-4f);
      if (testing::Test::HasFailure()) FAIL() << "at round " << round;
      ++checked;
    }
  }
  EXPECT_GT(checked, 1000);  // the churn left plenty to look at
}

}  // namespace
}  // namespace physics_test
