// Deferred destroy and Ref<T>: a destroyed object stays until the end of the frame, then every
// Ref to it, and to everything under it, reads absent.

#include <gtest/gtest.h>

#include "platform/core/ref.h"
#include "tests/support/world_fixture.h"

namespace {

using engine::GameObject;
using engine::Ref;

// A component that reports its OnDestroy by raising a counter owned by the test, which can still
// be read once the component is gone. The counter must outlive the component; left null, nothing
// is counted.
class Marker : public engine::Component {
 public:
  int* destroyed = nullptr;

 protected:
  void OnDestroy() override {
    if (destroyed != nullptr) ++*destroyed;
  }
};

using DestroyTest = testing_support::WorldFixture;

TEST_F(DestroyTest, RefReadsAbsentOnlyAfterTheFrameEnds) {
  auto& parent = world().CreateGameObject("parent");
  auto& child = world().CreateGameObject("child");
  child.transform().SetParent(&parent.transform());
  auto& marker = child.AddComponent<Marker>();
  Ref<GameObject> parentRef(parent);
  Ref<GameObject> childRef(child);
  Ref<Marker> markerRef(marker);
  Ref<engine::Transform> transformRef(child.transform());

  // Destroy only queues the parent. The child is never named, so its Refs below can go absent only
  // through its place under the parent.
  engine::Destroy(parent);
  EXPECT_TRUE(parentRef);  // still there until the end of the frame
  EXPECT_TRUE(parent.IsDestroyQueued());
  RunFrames(1);
  EXPECT_FALSE(parentRef);
  EXPECT_FALSE(childRef);
  EXPECT_FALSE(markerRef);
  EXPECT_FALSE(transformRef);
  EXPECT_EQ(markerRef.Get(), nullptr);
  EXPECT_EQ(world().ObjectCount(), 0u);
}

TEST_F(DestroyTest, DestroyingAComponentKeepsItsObject) {
  auto& go = world().CreateGameObject("a");
  int destroyed = 0;
  auto& m = go.AddComponent<Marker>();
  m.destroyed = &destroyed;
  Ref<Marker> ref(m);
  engine::Destroy(m);
  engine::Destroy(m);  // twice is once
  RunFrames(1);
  // The counter shows that two requests in one frame led to a single OnDestroy call.
  EXPECT_EQ(destroyed, 1);
  EXPECT_FALSE(ref);
  EXPECT_EQ(go.GetComponent<Marker>(), nullptr);
  EXPECT_EQ(world().ObjectCount(), 1u);
}

TEST_F(DestroyTest, DestroyAskedForInOnDestroyHappensInTheSamePass) {
  // Asks for the next object's destruction from inside its own OnDestroy, while the queue is
  // already being worked through.
  class Chain : public engine::Component {
   public:
    Ref<GameObject> next;

   protected:
    void OnDestroy() override { engine::Destroy(next.Get()); }
  };
  auto& a = world().CreateGameObject("a");
  auto& b = world().CreateGameObject("b");
  a.AddComponent<Chain>().next = &b;
  Ref<GameObject> bRef(b);
  engine::Destroy(a);
  // One frame only: if the request for b were left to the next frame, bRef would still be present.
  RunFrames(1);
  EXPECT_FALSE(bRef);
}

TEST_F(DestroyTest, TransformCannotBeDestroyedAlone) {
  auto& go = world().CreateGameObject("a");
  engine::Destroy(go.transform());
  RunFrames(1);
  // The request is refused with a logged message, and the object stays in the world.
  EXPECT_EQ(log().CountContaining("a Transform can't be destroyed on its own"), 1u);
  EXPECT_EQ(world().ObjectCount(), 1u);
}

TEST_F(DestroyTest, DestroyImmediateTakesEffectAtOnce) {
  auto& go = world().CreateGameObject("a");
  Ref<GameObject> ref(go);
  world().DestroyImmediate(&go);
  // No frame has run, so the Ref and the name lookup both change within the call.
  EXPECT_FALSE(ref);
  EXPECT_EQ(world().Find("a"), nullptr);
}

TEST_F(DestroyTest, SlotReuseDoesNotRevive) {
  auto& a = world().CreateGameObject("a");
  Ref<GameObject> old(a);
  world().DestroyImmediate(&a);
  auto& b = world().CreateGameObject("b");  // may take the freed slot
  EXPECT_FALSE(old);
  // Even if b sits in a's old slot, the old Ref must not lead to it.
  EXPECT_NE(old.Get(), &b);
}

TEST_F(DestroyTest, DestroyedObjectsLeaveTheFinders) {
  auto& go = world().CreateGameObject("a");
  go.SetTag("Player");
  go.AddComponent<Marker>();
  engine::Destroy(go);
  RunFrames(1);
  EXPECT_EQ(world().FindWithTag("Player"), nullptr);
  EXPECT_EQ(world().FindObjectOfType<Marker>(), nullptr);
}

}  // namespace
