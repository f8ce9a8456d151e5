/*
 * Exercises ids that pair a slot index with a generation: releasing an id kills it for good, and
 * the next holder gets the same index under a new generation. The SlotPool tests drive the pool
 * directly through Acquire, Release and Alive, up to the last generation a slot can have. The
 * object test checks the same rule one level up: a Ref or an id of a deleted object must not lead
 * to the new object that took its slot.
 */
#include "platform/core/handle.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

#include "platform/core/game_object.h"
#include "platform/core/ref.h"
#include "tests/support/world_fixture.h"

namespace engine {
namespace {

TEST(SlotPool, ReuseNeverRevivesAnEarlierId) {
  SlotPool pool;
  std::vector<SlotId> dead;
  SlotId id = pool.Acquire();
  // The same slot over and over: each holder's id dies with it and stays dead.
  for (int round = 0; round < 1000; ++round) {
    ASSERT_TRUE(pool.Release(id));
    dead.push_back(id);
    id = pool.Acquire();
    EXPECT_EQ(id.index, dead.front().index) << "a freed slot is reused first";
  }
  for (SlotId old : dead) EXPECT_FALSE(pool.Alive(old));
  EXPECT_TRUE(pool.Alive(id));
  EXPECT_EQ(pool.LiveCount(), 1u);
  // One slot after 1001 acquisitions: the pool recycled instead of growing.
  EXPECT_EQ(pool.Capacity(), 1u);
}

TEST(SlotPool, DeadForeignAndNoneIdsAreRefused) {
  SlotPool pool;
  const SlotId a = pool.Acquire();
  const SlotId b = pool.Acquire();
  EXPECT_NE(a.index, b.index);
  // Slot a is live during the loop, so the second and third entries can fail only on their
  // generation.
  const std::pair<SlotId, const char*> refused[] = {
      {SlotId{}, "none"},
      {SlotId{a.index, 0}, "generation 0"},
      {SlotId{a.index, a.generation + 1}, "a later generation"},
      {SlotId{99, 1}, "past the end"},
  };
  for (const auto& [id, what] : refused) {
    EXPECT_FALSE(pool.Alive(id)) << what;
    EXPECT_FALSE(pool.Release(id)) << what;
  }
  EXPECT_TRUE(pool.Release(a));
  EXPECT_FALSE(pool.Release(a)) << "a second release of the same id";
  EXPECT_TRUE(pool.Alive(b)) << "releasing one id leaves the others";
  EXPECT_EQ(pool.LiveCount(), 1u);
}

TEST(SlotPool, ASlotWhoseGenerationWouldWrapIsRetired) {
  SlotPool pool;
  const SlotId first = pool.Acquire();
  // Takes the slot to its last generation without billions of releases. This leaves `first` stale,
  // so the usable id has to be read back with Current.
  pool.AgeSlotForTesting(first.index);
  const SlotId last = pool.Current(first.index);
  EXPECT_EQ(last.generation, 0xFFFFFFFFu);
  ASSERT_TRUE(pool.Release(last));
  EXPECT_FALSE(pool.Alive(last));
  EXPECT_FALSE(pool.Alive(first));
  // Wrapping to generation 1 would revive the slot's first id; the slot is never used again.
  const SlotId next = pool.Acquire();
  EXPECT_NE(next.index, first.index);
  EXPECT_FALSE(pool.Alive(first));
  EXPECT_EQ(pool.LiveCount(), 1u);
}

class ObjectIds : public testing_support::WorldFixture {};

TEST_F(ObjectIds, ARefToADeletedObjectStaysAbsentWhenItsSlotIsReused) {
  GameObject* first = &world().CreateGameObject("first");
  const Ref<GameObject> ref(first);
  const ObjectId id = first->Id();
  world().DestroyImmediate(first);
  std::set<std::uint32_t> reusedSlots;
  for (int i = 0; i < 50; ++i) {
    GameObject* next = &world().CreateGameObject("next");
    reusedSlots.insert(next->Id().index);
    EXPECT_NE(next->Id(), id);
    world().DestroyImmediate(next);
  }
  EXPECT_TRUE(reusedSlots.count(id.index)) << "the fixture must exercise the reuse of the same slot";
  EXPECT_FALSE(ref);
  EXPECT_EQ(Object::Resolve(id), nullptr);
}

}  // namespace
}  // namespace engine
