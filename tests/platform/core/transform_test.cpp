// Transform: local and world space through a hierarchy, re-parenting, Euler angles and order.

#include <gtest/gtest.h>

#include "tests/support/expect_near.h"

#include "tests/support/world_fixture.h"

namespace {

using engine::Quaternion;
using engine::Vector3;

using testing_support::ExpectNear;

using TransformTest = testing_support::WorldFixture;

TEST_F(TransformTest, ChildWorldPositionComposesParent) {
  auto& parent = world().CreateGameObject("p").transform();
  auto& child = world().CreateGameObject("c").transform();
  parent.SetLocalPosition({10, 0, 0});
  parent.SetLocalRotation(Quaternion::Euler(0, 90, 0));  // child's +Z becomes world +X
  parent.SetLocalScale({2, 2, 2});
  // With false the child keeps its local values and takes on the parent's rotation and scale.
  child.SetParent(&parent, false);
  child.SetLocalPosition({0, 0, 1});
  // Scale, then rotate, then move: (0, 0, 1) becomes (0, 0, 2), the turn about Y makes it (2, 0,
  // 0), and the parent's position gives (12, 0, 0).
  ExpectNear(child.position(), {12, 0, 0});
  ExpectNear(child.forward(), {1, 0, 0});
  ExpectNear(child.lossyScale(), {2, 2, 2});
  ExpectNear(parent.InverseTransformPoint(child.position()), {0, 0, 1});

  child.SetPosition({10, 4, 0});
  // The way back: (10, 4, 0) less the parent's position is (0, 4, 0), the turn about Y leaves that
  // alone, and the scale of 2 halves it to (0, 2, 0).
  ExpectNear(child.localPosition(), {0, 2, 0});
}

TEST_F(TransformTest, ReparentingKeepsWorldOrLocalValues) {
  auto& a = world().CreateGameObject("a").transform();
  auto& b = world().CreateGameObject("b").transform();
  auto& item = world().CreateGameObject("item").transform();
  a.SetPosition({5, 0, 0});
  b.SetPosition({0, 0, 7});
  b.SetLocalRotation(Quaternion::Euler(0, 180, 0));
  item.SetPosition({1, 2, 3});

  item.SetParent(&a);  // keeps world values
  ExpectNear(item.position(), {1, 2, 3});
  // The local position absorbs the parent's offset: 1 - 5 = -4.
  ExpectNear(item.localPosition(), {-4, 2, 3});
  item.SetParent(&b, true);
  ExpectNear(item.position(), {1, 2, 3});
  // The new parent is turned by 180 degrees, so the item's local rotation has to undo that turn
  // for its world angles to stay at zero.
  ExpectNear(item.eulerAngles(), {0, 0, 0}, 1e-3f);

  item.SetParent(&a, false);  // keeps local values
  // The local position left over from b, now read relative to a: (1, 2, 3) less (0, 0, 7) is (1,
  // 2, -4), and undoing the half turn gives (-1, 2, 4).
  ExpectNear(item.localPosition(), b.InverseTransformPoint({1, 2, 3}));
  item.SetParent(nullptr);
  EXPECT_EQ(a.childCount(), 0);
}

TEST_F(TransformTest, ParentingUnderADescendantIsRefused) {
  auto& a = world().CreateGameObject("a").transform();
  auto& b = world().CreateGameObject("b").transform();
  b.SetParent(&a);
  // Either call would close a loop in the hierarchy, and a walk up through the parents would never
  // end. Each is refused with one error and leaves the existing links as they were.
  a.SetParent(&b);
  a.SetParent(&a);
  EXPECT_EQ(a.parent(), nullptr);
  EXPECT_EQ(b.parent(), &a);
  EXPECT_EQ(log().Messages(engine::LogType::Error).size(), 2u);
}

TEST_F(TransformTest, EulerAnglesRoundTrip) {
  const Vector3 cases[] = {{0, 0, 0}, {30, 0, 0}, {0, 45, 0}, {0, 0, 60}, {10, 20, 30}, {350, 10, 200}, {80, 270, 5}};
  for (Vector3 e : cases) {
    SCOPED_TRACE(testing::Message() << e);
    const Quaternion q = Quaternion::Euler(e);
    const Quaternion back = Quaternion::Euler(q.eulerAngles());
    // Compares the rotations and not the angles, because different Euler triples can describe the
    // same rotation.
    EXPECT_NEAR(Quaternion::Angle(q, back), 0.0f, 0.05f);
  }
  // The order is Z, then X, then Y: the result differs from other orders.
  ExpectNear(Quaternion::Euler(90, 90, 0) * Vector3::right(), {0, 0, -1});  // Y then X would give up
  // These three pin the direction of a positive turn about each axis: Y takes forward to right, X
  // takes forward to down, and Z takes right to up.
  ExpectNear(Quaternion::Euler(0, 90, 0) * Vector3::forward(), {1, 0, 0});
  ExpectNear(Quaternion::Euler(90, 0, 0) * Vector3::forward(), {0, -1, 0});
  ExpectNear(Quaternion::Euler(0, 0, 90) * Vector3::right(), {0, 1, 0});
}

TEST_F(TransformTest, LookRotationPointsForward) {
  // Straight up and straight down are the hard cases: they are parallel to the usual up vector, so
  // a cross product with it is zero. {1, 1, 1} is not of unit length, hence the normalized
  // comparison.
  const Vector3 dirs[] = {{1, 0, 0}, {0, 0, -1}, {1, 1, 1}, {0, 1, 0}, {0, -1, 0}};
  for (Vector3 d : dirs) {
    SCOPED_TRACE(testing::Message() << d);
    ExpectNear(Quaternion::LookRotation(d) * Vector3::forward(), d.normalized());
  }
}

TEST_F(TransformTest, SiblingOrderAndPathLookup) {
  auto& root = world().CreateGameObject("root").transform();
  auto& a = world().CreateGameObject("a").transform();
  auto& b = world().CreateGameObject("b").transform();
  auto& hand = world().CreateGameObject("hand").transform();
  a.SetParent(&root);
  b.SetParent(&root);
  hand.SetParent(&b);
  EXPECT_EQ(b.GetSiblingIndex(), 1);
  b.SetAsFirstSibling();
  EXPECT_EQ(root.GetChild(0), &b);
  a.SetSiblingIndex(0);
  EXPECT_EQ(root.GetChild(0), &a);
  // An index past the end is clamped to the last place, which is 1 with two children.
  b.SetSiblingIndex(99);
  EXPECT_EQ(b.GetSiblingIndex(), 1);
  EXPECT_EQ(root.Find("b/hand"), &hand);
  EXPECT_EQ(root.Find("b/nothing"), nullptr);
  EXPECT_EQ(root.GetChild(5), nullptr);
  // The one error comes from GetChild(5). A path that Find cannot resolve is an ordinary null
  // result and logs nothing.
  EXPECT_EQ(log().Messages(engine::LogType::Error).size(), 1u);
}

TEST_F(TransformTest, ReparentingUnderAnInactiveParentDeactivates) {
  auto& off = world().CreateGameObject("off");
  off.SetActive(false);
  auto& item = world().CreateGameObject("item");
  // The item's own flag is never touched; it becomes inactive through its parent alone, so
  // detaching it is enough to make it active again.
  item.transform().SetParent(&off.transform());
  EXPECT_FALSE(item.activeInHierarchy());
  item.transform().SetParent(nullptr);
  EXPECT_TRUE(item.activeInHierarchy());
}

}  // namespace
