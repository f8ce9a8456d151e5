// SkinnedMeshRenderer: blend shapes by name and index, weights clamped to 0..100, bad indexes and
// weights refused, and the renderer's own copy of a shared material.

#include <functional>
#include <limits>
#include <memory>

#include "platform/anim/skinned_mesh_renderer.h"
#include "tests/support/world_fixture.h"

namespace {

using engine::BlendShape;
using engine::SkinnedMeshRenderer;

// Checks a renderer's blend shapes and its material through the public calls, reading the log to
// tell a silent clamp from a refusal. MakeBody gives a renderer with two shapes, Fat at 0 and
// Muscle at 40, and the tests change one and watch that the other stays. The material test follows
// one shared material through two renderers: asking for material() gives a renderer its own copy,
// and SetSharedMaterial puts it back on the shared one.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

class SkinnedMeshRendererTest : public testing_support::WorldFixture {
 protected:
  SkinnedMeshRenderer& MakeBody(const char* name = "Body") {
    auto& r = world().CreateGameObject(name).AddComponent<SkinnedMeshRenderer>();
    r.SetBlendShapes({{"Fat", 0}, {"Muscle", 40}});
    return r;
  }
};

TEST_F(SkinnedMeshRendererTest, ShapesByNameAndIndex) {
  SkinnedMeshRenderer& body = MakeBody();
  ASSERT_EQ(body.blendShapeCount(), 2);
  // The lookup is exact: case and trailing spaces count, and a name that is not found gives -1
  // without a warning.
  const std::pair<const char*, int> names[] = {{"Fat", 0}, {"Muscle", 1}, {"fat", -1}, {"", -1}, {"Fat ", -1}};
  for (const auto& [name, index] : names) EXPECT_EQ(body.GetBlendShapeIndex(name), index) << "'" << name << "'";
  EXPECT_EQ(body.GetBlendShapeName(1), "Muscle");
  EXPECT_FLOAT_EQ(body.GetBlendShapeWeight(1), 40.0f);
  EXPECT_TRUE(log().Messages(engine::LogType::Warning).empty());
}

TEST_F(SkinnedMeshRendererTest, WeightsAreClampedToZeroToHundred) {
  SkinnedMeshRenderer& body = MakeBody();
  struct Row {
    float set;
    float read;
  };
  // The infinities have an order, so they clamp to 100 and 0 like other values outside the range.
  // Just NaN cannot be clamped, and it is handled separately.
  const Row rows[] = {{0, 0},         {37.5f, 37.5f}, {100, 100},   {100.5f, 100}, {250, 100},
                      {-0.01f, 0},    {-40, 0},       {kInf, 100},  {-kInf, 0}};
  for (const Row& row : rows) {
    body.SetBlendShapeWeight(0, row.set);
    EXPECT_FLOAT_EQ(body.GetBlendShapeWeight(0), row.read) << "set " << row.set;
    EXPECT_FLOAT_EQ(body.GetBlendShapeWeight(1), 40.0f) << "the other shape, set " << row.set;
  }
  EXPECT_TRUE(log().Messages(engine::LogType::Warning).empty());

  // Authored weights go through the same bounds.
  body.SetBlendShapes({{"Fat", 120}, {"Muscle", -3}, {"Thin", kNaN}});
  EXPECT_FLOAT_EQ(body.GetBlendShapeWeight(0), 100.0f);
  EXPECT_FLOAT_EQ(body.GetBlendShapeWeight(1), 0.0f);
  EXPECT_FLOAT_EQ(body.GetBlendShapeWeight(2), 0.0f);
  EXPECT_EQ(log().CountContaining("SkinnedMeshRenderer 'Body': the weight of 'Thin' is not a number; it starts at 0"), 1u);
}

TEST_F(SkinnedMeshRendererTest, BadIndexesAndWeightsAreRefused) {
  SkinnedMeshRenderer& body = MakeBody();
  // A weight other than the starting 0, so that a refused call that reset the shape would be
  // noticed.
  body.SetBlendShapeWeight(0, 60);
  struct Row {
    const char* what;
    std::function<void()> call;
    const char* warning;
  };
  // Valid indexes are 0 and 1. A bad read still returns something usable, weight 0 or an empty
  // name, along with its warning.
  const Row rows[] = {
      {"set below", [&] { body.SetBlendShapeWeight(-1, 10); }, "SetBlendShapeWeight: there is no blend shape -1 (it has 2)"},
      {"set past", [&] { body.SetBlendShapeWeight(2, 10); }, "SetBlendShapeWeight: there is no blend shape 2 (it has 2)"},
      {"get past", [&] { EXPECT_FLOAT_EQ(body.GetBlendShapeWeight(9), 0.0f); }, "GetBlendShapeWeight: there is no blend shape 9"},
      {"name past", [&] { EXPECT_EQ(body.GetBlendShapeName(-5), ""); }, "GetBlendShapeName: there is no blend shape -5"},
      {"not a number", [&] { body.SetBlendShapeWeight(0, kNaN); },
       "SkinnedMeshRenderer 'Body': SetBlendShapeWeight: the weight of 'Fat' is not a number; it stays 60"},
  };
  for (const Row& row : rows) {
    log().Clear();
    row.call();
    EXPECT_EQ(log().CountContaining(row.warning), 1u) << row.what;
    EXPECT_EQ(log().Messages(engine::LogType::Warning).size(), 1u) << row.what;
    log().Clear();
    EXPECT_FLOAT_EQ(body.GetBlendShapeWeight(0), 60.0f) << row.what;
    EXPECT_FLOAT_EQ(body.GetBlendShapeWeight(1), 40.0f) << row.what;
  }

  auto& empty = world().CreateGameObject("Empty").AddComponent<SkinnedMeshRenderer>();
  // With no shapes, even index 0 is out of range.
  empty.SetBlendShapeWeight(0, 50);
  EXPECT_EQ(log().CountContaining("there is no blend shape 0 (it has 0)"), 1u);
}

TEST_F(SkinnedMeshRendererTest, ARepeatedNameIsReportedAndFindsTheFirst) {
  SkinnedMeshRenderer& body = MakeBody();
  body.SetBlendShapes({{"Fat", 10}, {"Fat", 90}});
  EXPECT_EQ(log().CountContaining("two blend shapes are named 'Fat'; the name finds the first"), 1u);
  EXPECT_EQ(body.GetBlendShapeIndex("Fat"), 0);
  // The second shape is kept and can still be reached by its index, though not by its name.
  EXPECT_FLOAT_EQ(body.GetBlendShapeWeight(1), 90.0f);
}

TEST_F(SkinnedMeshRendererTest, OwnMaterialIsACopyThatLeavesTheSharedOneAlone) {
  auto skin = std::make_shared<engine::Material>("Skin");
  skin->SetColor(engine::Color::red());
  SkinnedMeshRenderer& player = MakeBody("Player");
  SkinnedMeshRenderer& enemy = MakeBody("Enemy");
  player.SetSharedMaterial(skin);
  enemy.SetSharedMaterial(skin);

  // The first call makes the copy and puts it in the shared slot of this renderer, which is why
  // sharedMaterial() returns the same object below. The enemy keeps pointing at skin.
  engine::Material& own = player.material();
  EXPECT_EQ(own.color(), engine::Color::red());
  EXPECT_EQ(own.name(), "Skin (Instance)");
  own.SetColor(engine::Color::blue());
  EXPECT_EQ(&player.material(), &own);  // made once
  EXPECT_EQ(player.sharedMaterial().get(), &own);
  EXPECT_EQ(skin->color(), engine::Color::red());
  EXPECT_EQ(enemy.sharedMaterial(), skin);

  skin->SetColor(engine::Color::green());  // an edit of the asset reaches those that share it
  EXPECT_EQ(enemy.sharedMaterial()->color(), engine::Color::green());
  EXPECT_EQ(player.material().color(), engine::Color::blue());

  // Lets go of the renderer's own copy, which may be destroyed with it, so the reference own is
  // not used after this line.
  player.SetSharedMaterial(skin);  // back to the asset; the next own copy is fresh
  EXPECT_NE(&player.material(), skin.get());
  // Green is the colour skin has now. Blue would mean that the earlier copy had been brought back.
  EXPECT_EQ(player.material().color(), engine::Color::green());

  auto& bare = world().CreateGameObject("Bare").AddComponent<SkinnedMeshRenderer>();
  EXPECT_EQ(bare.sharedMaterial(), nullptr);
  // With no material to copy, the call creates one and keeps it, so the value set here can be read
  // back through sharedMaterial().
  bare.material().SetFloat("_Glossiness", 0.5f);
  ASSERT_NE(bare.sharedMaterial(), nullptr);
  EXPECT_FLOAT_EQ(bare.sharedMaterial()->GetFloat("_Glossiness"), 0.5f);
}

}  // namespace
