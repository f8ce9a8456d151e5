// Mesh renderers: a material written through one renderer stays its own, the world bounds follow
// the object's transform for every shape, and sizes that are no sizes are refused.

#include "platform/render/mesh_renderer.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/core/game_object.h"
#include "platform/core/transform.h"
#include "tests/support/world_fixture.h"

namespace {

using engine::Bounds;
using engine::Color;
using engine::Material;
using engine::MeshRenderer;
using engine::PrimitiveShape;
using engine::Quaternion;
using engine::Vector3;

class MeshRendererTest : public testing_support::WorldFixture {
 protected:
  // Each call makes a new object in the fixture's world and sets only the shape, so size and
  // centre keep their defaults. Tests hold several of the returned references at once.
  MeshRenderer& Make(const char* name, PrimitiveShape shape = PrimitiveShape::Box) {
    auto& r = world().CreateGameObject(name).AddComponent<MeshRenderer>();
    r.SetShape(shape);
    return r;
  }
};

// Compares each axis with an absolute tolerance, since turns given in degrees leave small rounding
// errors where the table has round numbers.
void ExpectNear(Vector3 got, Vector3 want, const char* what) {
  EXPECT_NEAR(got.x, want.x, 1e-4f) << what;
  EXPECT_NEAR(got.y, want.y, 1e-4f) << what;
  EXPECT_NEAR(got.z, want.z, 1e-4f) << what;
}

TEST_F(MeshRendererTest, WritingOnesMaterialLeavesTheSharedOneAndTheOthersAlone) {
  auto brick = std::make_shared<Material>("Brick");
  brick->SetColor({0.8f, 0.3f, 0.2f, 1});
  MeshRenderer& a = Make("Wall A");
  MeshRenderer& b = Make("Wall B");
  a.SetSharedMaterial(brick);
  b.SetSharedMaterial(brick);
  EXPECT_FALSE(a.hasMaterialInstance());

  // Asking for material() is what makes the copy, even before anything is written to it;
  // sharedMaterial() only looks.
  Material& faded = a.material();
  faded.SetColor({0.8f, 0.3f, 0.2f, 0.5f});
  EXPECT_TRUE(a.hasMaterialInstance());
  EXPECT_EQ(&a.material(), &faded);  // made once, then kept
  EXPECT_EQ(faded.name(), "Brick (Instance)");
  EXPECT_EQ(a.sharedMaterial().get(), &faded);  // what the renderer now draws with
  EXPECT_FLOAT_EQ(brick->color().a, 1.0f);
  // Compares the pointers: b must still hold the very same object, not an equal copy.
  EXPECT_EQ(b.sharedMaterial(), brick);
  EXPECT_FLOAT_EQ(b.sharedMaterial()->color().a, 1.0f);

  // An instance of its own for the second renderer too, copied from the untouched original.
  EXPECT_FLOAT_EQ(b.material().color().a, 1.0f);
  EXPECT_NE(&b.material(), &faded);

  // Setting a shared material again drops the copy: the next write makes a new one from it.
  a.SetSharedMaterial(brick);
  // The reference faded is not used from here on, because the renderer has let go of the material
  // behind it.
  EXPECT_FALSE(a.hasMaterialInstance());
  // Alpha 1 shows that the new copy comes from brick; the dropped one had 0.5.
  EXPECT_FLOAT_EQ(a.material().color().a, 1.0f);
}

TEST_F(MeshRendererTest, WithoutAMaterialTheInstanceIsAFreshWhiteOne) {
  MeshRenderer& r = Make("Bare");
  EXPECT_EQ(r.sharedMaterial(), nullptr);
  EXPECT_EQ(r.material().color(), Color::white());
  r.material().SetColor(Color::red());
  // Reading red through sharedMaterial() shows that the instance made by the first material() call
  // was kept and is the one drawn with.
  EXPECT_EQ(r.sharedMaterial()->color(), Color::red());
}

TEST_F(MeshRendererTest, BoundsFollowTheTransformForEveryShape) {
  struct Case {
    const char* what;
    PrimitiveShape shape;
    Vector3 center, size;
    Vector3 parentPosition, parentScale;
    Vector3 position, euler, scale;
    // Extents are half sizes, measured along the world axes after rotation and scale.
    Vector3 wantCenter, wantExtents;
  };
  // Worked rows: the sphere's local x of 1 under a parent scaled by 2 at z 5 lands at (2, 0, 5),
  // with extents 1 * 2 / 2 = 1. The box turned 45 degrees has half sizes of 1 in x and z, so it
  // reaches cos 45 + sin 45 = 1.41421. The stretched capsule gets 0.6 * 2 / 2 = 0.6 in x but 0.3
  // in z. A plane ignores its y size: 5 still gives 0.
  const Case cases[] = {
      {"unit box at the origin", PrimitiveShape::Box, {}, {1, 1, 1}, {}, {1, 1, 1}, {}, {}, {1, 1, 1}, {},
       {0.5f, 0.5f, 0.5f}},
      {"moved box", PrimitiveShape::Box, {}, {4, 3, 0.5f}, {}, {1, 1, 1}, {2, 1.5f, 30}, {}, {1, 1, 1},
       {2, 1.5f, 30}, {2, 1.5f, 0.25f}},
      {"box turned a quarter about Y swaps width and depth", PrimitiveShape::Box, {}, {4, 3, 0.5f}, {}, {1, 1, 1},
       {0, 0, 10}, {0, 90, 0}, {1, 1, 1}, {0, 0, 10}, {0.25f, 1.5f, 2}},
      {"box turned 45 degrees holds its corners", PrimitiveShape::Box, {}, {2, 1, 2}, {}, {1, 1, 1}, {}, {0, 45, 0},
       {1, 1, 1}, {}, {1.41421f, 0.5f, 1.41421f}},
      {"off-centre shape is carried with the rotation", PrimitiveShape::Box, {0, 0, 1}, {1, 1, 1}, {}, {1, 1, 1}, {},
       {0, 90, 0}, {1, 1, 1}, {1, 0, 0}, {0.5f, 0.5f, 0.5f}},
      {"sphere under a scaled, moved parent", PrimitiveShape::Sphere, {}, {1, 1, 1}, {0, 0, 5}, {2, 2, 2}, {1, 0, 0},
       {}, {1, 1, 1}, {2, 0, 5}, {1, 1, 1}},
      {"capsule stretched by its own scale", PrimitiveShape::Capsule, {0, 1, 0}, {0.6f, 2, 0.6f}, {}, {1, 1, 1},
       {3, 0, 0}, {}, {2, 1, 1}, {3, 1, 0}, {0.6f, 1, 0.3f}},
      {"cylinder laid on its side (about Z)", PrimitiveShape::Cylinder, {}, {1, 4, 1}, {}, {1, 1, 1}, {}, {0, 0, 90},
       {1, 1, 1}, {}, {2, 0.5f, 0.5f}},
      {"plane has no thickness", PrimitiveShape::Plane, {}, {6, 5, 10}, {}, {1, 1, 1}, {0, -0.5f, 20}, {}, {1, 1, 1},
       {0, -0.5f, 20}, {3, 0, 5}},
      {"plane stood up (about X) spans Y", PrimitiveShape::Plane, {}, {6, 0, 10}, {}, {1, 1, 1}, {}, {90, 0, 0},
       {1, 1, 1}, {}, {3, 5, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Objects from earlier rows stay in the world under the same names, so the rows work through
    // references and never look up by name.
    auto& parent = world().CreateGameObject("Parent");
    parent.transform().SetLocalPosition(c.parentPosition);
    parent.transform().SetLocalScale(c.parentScale);
    MeshRenderer& r = Make("Shape", c.shape);
    r.transform().SetParent(&parent.transform(), false);
    r.SetCenter(c.center);
    r.SetSize(c.size);
    // The local values are set after the parenting, so they count relative to the parent whatever
    // SetParent did to them.
    r.transform().SetLocalPosition(c.position);
    r.transform().SetLocalRotation(Quaternion::Euler(c.euler));
    r.transform().SetLocalScale(c.scale);
    const Bounds b = r.bounds();
    ExpectNear(b.center, c.wantCenter, "centre");
    ExpectNear(b.extents, c.wantExtents, "extents");
  }
}

TEST_F(MeshRendererTest, BoundsMoveWhenTheObjectMoves) {
  MeshRenderer& r = Make("Beam");
  r.SetSize({3, 0.5f, 1});
  // A copy, so it keeps the old place when the object moves on the next line.
  const Bounds before = r.bounds();
  r.transform().SetPosition({0, 1, 40});
  const Bounds after = r.bounds();
  ExpectNear(after.center, before.center + Vector3{0, 1, 40}, "centre");
  ExpectNear(after.extents, before.extents, "extents");
  // With half sizes 1.5, 0.25 and 0.5 around (0, 1, 40) this point is exactly the far corner, so
  // Contains has to count the boundary as inside.
  EXPECT_TRUE(after.Contains({1.5f, 1.25f, 40.5f}));  // a corner is inside
  EXPECT_FALSE(after.Contains({0, 0, 0}));
}

TEST_F(MeshRendererTest, RadiusAndHeightOfTheRoundShapes) {
  struct Case {
    PrimitiveShape shape;
    Vector3 size;
    float radius, height;
  };
  // The radius is half the x size and ignores z: the capsule with 0.6 by 0.8 gives 0.3. Box and
  // plane have no radius. Height is the y size, except for the plane, which reports 0 even with a
  // y of 2.
  const Case cases[] = {
      {PrimitiveShape::Capsule, {0.6f, 2, 0.8f}, 0.3f, 2},
      {PrimitiveShape::Cylinder, {2, 0.2f, 2}, 1, 0.2f},
      {PrimitiveShape::Sphere, {1, 2, 3}, 0.5f, 2},
      {PrimitiveShape::Box, {1, 2, 3}, 0, 2},
      {PrimitiveShape::Plane, {4, 2, 4}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.shape));
    MeshRenderer& r = Make("Shape", c.shape);
    r.SetSize(c.size);
    EXPECT_FLOAT_EQ(r.radius(), c.radius);
    EXPECT_FLOAT_EQ(r.height(), c.height);
  }
}

TEST_F(MeshRendererTest, SizesThatAreNoSizesAreRefusedWithAWarning) {
  MeshRenderer& r = Make("Wall");
  r.SetSize({2, 3, 4});
  // One axis is bad in each vector: negative, NaN, infinite. The whole vector must be refused, so
  // the good axes must not replace 2, 3 or 4 either.
  for (Vector3 bad : {Vector3{-1, 1, 1}, Vector3{1, std::nanf(""), 1}, Vector3{1, 1, INFINITY}}) {
    // Cleared on each pass so that the count of 1 belongs to this call alone.
    log().Clear();
    r.SetSize(bad);
    EXPECT_EQ(r.size(), (Vector3{2, 3, 4}));
    EXPECT_EQ(log().CountContaining("MeshRenderer 'Wall': SetSize:"), 1u);
  }
  r.SetSize({0, 0, 0});  // an empty shape is allowed: it draws nothing
  EXPECT_EQ(r.size(), Vector3::zero());
  r.SetCenter({NAN, 0, 0});
  // The centre was not set before, so the refused NaN must leave the default zero.
  EXPECT_EQ(r.center(), Vector3::zero());
  // The log was last cleared in the loop and still holds a SetSize warning, so the count goes by
  // the SetCenter text.
  EXPECT_EQ(log().CountContaining("MeshRenderer 'Wall': SetCenter:"), 1u);
}

}  // namespace
