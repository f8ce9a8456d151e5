// The destruction kit: a wall breaks into pieces that fly apart under physics and go away.

#include <gtest/gtest.h>

#include "platform/anim/anim_template_types.h"
#include "platform/anim/explodable.h"
#include "platform/physics/box_collider.h"
#include "platform/physics/rigidbody.h"
#include "platform/resources/template.h"
#include "tests/support/world_fixture.h"

namespace {

using engine::Explodable;
using engine::Vector3;

// Breaks a 3 x 2 x 0.5 wall in a fixture world and checks the pieces: their number, size and
// place, their flight, the delay before and the lifetime after, refused settings, and loading from
// a template. Explode acts at once or after a delay, and RunSeconds then moves the world on, so
// the pieces are read before and after a run. The wall object is switched off when it breaks, but
// its component can still be asked for the pieces.
class ExplodableTest : public testing_support::WorldFixture {
 protected:
  Explodable& Wall(Vector3 at = {0, 1, 10}) {
    auto& wall = world().CreateGameObject("Wall");
    wall.transform().SetPosition(at);
    wall.AddComponent<engine::BoxCollider>().SetSize({3, 2, 0.5f});
    return wall.AddComponent<Explodable>();
  }
};

TEST_F(ExplodableTest, TheWallBreaksIntoPiecesThatFlyApart) {
  Explodable& wall = Wall();
  wall.SetPieceCounts({3, 2, 1});
  wall.Explode();
  ASSERT_TRUE(wall.exploded());
  EXPECT_FALSE(wall.gameObject().activeSelf());  // the whole is gone, its collider with it
  ASSERT_EQ(wall.pieces().size(), 6u);
  std::vector<float> before;
  for (const auto& piece : wall.pieces()) {
    ASSERT_TRUE(piece);
    const Vector3 p = piece->transform().position();
    EXPECT_NEAR(p.z, 10, 1e-4);  // the pieces fill the wall's box
    EXPECT_LE(std::fabs(p.x), 1.5f);
    // Each side is divided by its piece count: 3 / 3, 2 / 2 and 0.5 / 1 give 1 x 1 x 0.5.
    EXPECT_EQ(piece->GetComponent<engine::BoxCollider>()->size(), Vector3(1, 1, 0.5f));
    before.push_back(Vector3::Distance(p, {0, 1, 10}));
  }
  RunSeconds(0.2);
  for (std::size_t i = 0; i < wall.pieces().size(); ++i) {
    const Vector3 p = wall.pieces()[i]->transform().position();
    EXPECT_GT(Vector3::Distance(p, {0, 1, 10}), before[i] + 0.1f) << i;  // all flew outwards
  }
  wall.Explode();  // again: nothing
  EXPECT_EQ(wall.pieces().size(), 6u);
}

TEST_F(ExplodableTest, PiecesGoAfterTheirLifetimeAndDelaysWait) {
  Explodable& wall = Wall();
  wall.SetPieceLifetime(1);
  wall.Explode(0.5f);
  EXPECT_TRUE(wall.pending());
  RunSeconds(0.4);
  EXPECT_FALSE(wall.exploded());
  RunSeconds(0.2);
  ASSERT_TRUE(wall.exploded());
  // A copy of the list, so these handles can still be asked whether their objects live, whatever
  // the component does with its own list.
  const auto pieces = wall.pieces();
  ASSERT_FALSE(pieces.empty());
  RunSeconds(0.9);
  EXPECT_TRUE(pieces.front());
  // A delay of 0.5 s and a lifetime of 1 s end near 1.5 s after Explode; this run brings the clock
  // to about 1.7 s.
  RunSeconds(0.2);
  for (const auto& piece : pieces) EXPECT_FALSE(piece);
}

TEST_F(ExplodableTest, BadSettingsAreRefusedAndGoneObjectsDoNotExplode) {
  Explodable& wall = Wall();
  wall.SetForce(std::nanf(""));
  wall.SetPieceMass(0);
  wall.SetPieceLifetime(-1);
  wall.SetPieceCounts({0, 100, 2.4f});  // held to 1..8
  // Four bad settings but three warnings: the counts are rounded and clamped silently, 0 to 1, 100
  // to 8 and 2.4 to 2.
  EXPECT_EQ(log().Messages(engine::LogType::Warning).size(), 3u);
  EXPECT_EQ(wall.pieceCounts(), Vector3(1, 8, 2));
  wall.gameObject().SetActive(false);
  wall.Explode();
  EXPECT_FALSE(wall.exploded());
  EXPECT_EQ(log().CountContaining("the object is not in the world"), 1u);
}

TEST_F(ExplodableTest, ComesFromATemplate) {
  engine::TemplateRegistry registry;
  engine::RegisterAnimTemplateTypes(registry);
  std::string error;
  const auto t = engine::Template::Parse(
      R"({"root": {"name": "Wall", "components": [{"type": "Explodable", "pieceCounts": [2, 2, 2], "force": 10, "pieceLifetime": 0}]}})",
      "wall", "wall", error, registry);
  ASSERT_NE(t, nullptr) << error;
  auto* wall = engine::Instantiate(*t)->GetComponent<Explodable>();
  ASSERT_NE(wall, nullptr);
  wall->Explode();
  // 2 x 2 x 2 = 8, although the template gives the object no collider.
  EXPECT_EQ(wall->pieces().size(), 8u);
  RunSeconds(5);
  EXPECT_TRUE(wall->pieces().front());  // a lifetime of 0 keeps them
}

}  // namespace
