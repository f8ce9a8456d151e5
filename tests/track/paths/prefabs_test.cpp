// The path-driven pieces of data/Prefabs/Areas as levels place them: each read through the real
// template registry and laid in both lanes of a small track between plain floors, with the game's
// own runners (Prefabs/Player in the player's lane, Prefabs/Opponent in the opponent's). Each
// piece shows the colour of its state and is seen by the opponent's look-ahead; a runner in the
// demanded state gets through it and a wrong state pays: it falls, or it is slowed a lot.

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "platform/core/game_object.h"
#include "platform/physics/box_collider.h"
#include "platform/physics/character_controller.h"
#include "platform/physics/layer_mask.h"
#include "platform/physics/rigidbody.h"
#include "platform/render/mesh_renderer.h"
#include "platform/resources/resources.h"
#include "platform/resources/template.h"
#include "platform/resources/template_registry.h"
#include "platform/setup/platform_template_types.h"
#include "platform/ui/image.h"
#include "tests/support/world_fixture.h"
#include "tests/track/shipped_data.h"
#include "tests/track/shipped_templates.h"
#include "track/character_state_collision.h"
#include "track/enemy_controller.h"
#include "track/level_behaviour.h"
#include "track/player_controller.h"
#include "track/ragdoll_helper.h"
#include "track/track_template_types.h"
#include "track/transform_panel_behaviour.h"

namespace {

using engine::Vector3;

constexpr float kPlayerLane = -2, kOpponentLane = 2;
constexpr float kPieceStart = 10;  // a floor of 10 before the piece

enum class Outcome { Passes, Falls, Slowed };

const char* ToText(Outcome o) {
  switch (o) {
    case Outcome::Passes: return "passes";
    case Outcome::Falls: return "falls";
    case Outcome::Slowed: return "is slowed";
  }
  return "?";
}

struct Piece {
  const char* name;  // under Prefabs/Areas
  float length;
  CharacterState need;
  Outcome skinny, fit, fat;
  [[nodiscard]] Outcome For(CharacterState s) const {
    return s == CharacterState::Skinny ? skinny : s == CharacterState::Fit ? fit : fat;
  }
};

const Piece kPieces[] = {
    {"GrindRail", 14, CharacterState::Skinny, Outcome::Passes, Outcome::Falls, Outcome::Falls},
    {"SlideRail", 24, CharacterState::Skinny, Outcome::Passes, Outcome::Falls, Outcome::Falls},
    {"Ramp", 20, CharacterState::Fat, Outcome::Falls, Outcome::Falls, Outcome::Passes},
    {"ClimbWall", 16, CharacterState::Fit, Outcome::Falls, Outcome::Passes, Outcome::Falls},
    {"Crowd", 16, CharacterState::Fat, Outcome::Slowed, Outcome::Falls, Outcome::Passes},
};

// Test names and failures name the piece.
void PrintTo(const Piece& piece, std::ostream* os) { *os << piece.name; }

const CharacterState kStates[] = {CharacterState::Skinny, CharacterState::Fit, CharacterState::Fat};

class PathPieces : public testing_support::WorldFixture, public ::testing::WithParamInterface<Piece> {
 protected:
  track_testing::ShippedTemplates templates_;

  engine::GameObject* Place(const std::string& path, Vector3 at, engine::Transform* parent) {
    const auto loaded = engine::Resources::TryLoad(path);
    EXPECT_NE(loaded.value, nullptr) << loaded.error;
    if (loaded.value == nullptr) return nullptr;
    engine::GameObject* object = engine::Instantiate(*loaded.value, parent, &world());
    if (object != nullptr) object->transform().SetLocalPosition(at);
    return object;
  }

  // Floor, the piece, floor, in the lane at x; under `root`. The piece's instance is returned.
  engine::GameObject* Lane(const Piece& piece, float x, engine::Transform* root) {
    Place("Prefabs/Track/Floor", {x, 0, 0}, root);
    engine::GameObject* placed = Place(std::string("Prefabs/Areas/") + piece.name, {x, 0, kPieceStart}, root);
    Place("Prefabs/Track/Floor", {x, 0, kPieceStart + piece.length}, root);
    Place("Prefabs/Track/Floor", {x, 0, kPieceStart + piece.length + 10}, root);
    return placed;
  }

  // The colour of each state's button in the game's UI.
  std::map<CharacterState, engine::Color> ButtonColours() {
    std::map<CharacterState, engine::Color> colours;
    engine::GameObject* ui = Place("Prefabs/GameUI", {}, nullptr);
    auto* panel = ui != nullptr ? ui->GetComponentInChildren<TransformPanelBehaviour>(true) : nullptr;
    if (panel == nullptr) return colours;
    const engine::Image* images[] = {panel->_skinnyButtonImg.Get(), panel->_fitButtonImg.Get(),
                                     panel->_fatButtonImg.Get()};
    for (int i = 0; i < 3; ++i)
      if (images[i] != nullptr) colours[kStates[i]] = images[i]->color();
    world().Destroy(ui);
    RunFrames(1);
    return colours;
  }

  struct Run {
    CharController* runner = nullptr;
    bool fell = false;
    double passedAt = -1;  // game seconds from the start of the race; -1: never
  };

};

TEST_P(PathPieces, ItShowsItsStateAndTheOpponentSeesIt) {
  const Piece& piece = GetParam();
  const auto colours = ButtonColours();
  ASSERT_EQ(colours.size(), 3u);
  engine::GameObject& root = world().CreateGameObject("Track");
  engine::GameObject* placed = Lane(piece, kOpponentLane, &root.transform());
  ASSERT_NE(placed, nullptr);
  auto* opponent = dynamic_cast<EnemyController*>(
      Place("Prefabs/Opponent", {kOpponentLane, 0.02f, kPieceStart - 7}, &root.transform())
          ->GetComponent<CharController>());
  ASSERT_NE(opponent, nullptr);
  RunFrames(2);

  const auto areas = placed->GetComponentsInChildren<CharacterStateCollision>();
  ASSERT_EQ(areas.size(), 1u) << "one test per lane";
  const CharacterStateCollision& area = *areas[0];
  EXPECT_EQ(area._needCharacterState, piece.need);
  EXPECT_EQ(area.gameObject().layer(), 9);
  EXPECT_TRUE(opponent->_obstacleCheckerMask.Contains(area.gameObject().layer()));
  const auto* box = area.GetComponent<engine::BoxCollider>();
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(box->isTrigger());
  EXPECT_LE(box->bounds().min.y, 0.02f);
  EXPECT_GT(box->bounds().max.y, 0.02f);
  EXPECT_EQ(opponent->GetNextObstacleState(), piece.need) << "its look-ahead, 7 units before the piece";
  // Nothing else on the look-ahead's layer.
  for (const engine::Collider* c : placed->GetComponentsInChildren<engine::Collider>(true))
    if (c->gameObject().layer() == 9) {
      EXPECT_EQ(&c->gameObject(), &area.gameObject()) << c->gameObject().name();
    }

  bool banded = false;
  for (const engine::MeshRenderer* r : placed->GetComponentsInChildren<engine::MeshRenderer>(true))
    banded |= r->sharedMaterial() != nullptr && r->sharedMaterial()->color() == colours.at(piece.need);
  EXPECT_TRUE(banded) << "a band in the colour of " << ToString(piece.need);
}

// Each state in both lanes at once: the player's runner in the player's lane and the opponent in
// the opponent's, the opponent's own decisions held off so that it keeps the state it is given.
TEST_P(PathPieces, TheDemandedStatePassesAndAWrongOneCosts) {
  const Piece& piece = GetParam();
  std::map<CharacterState, double> passTime;  // the player's lane
  for (CharacterState state : kStates) {
    SCOPED_TRACE(std::string(piece.name) + " as " + std::string(ToString(state)));
    engine::GameObject& root = world().CreateGameObject("Track");
    engine::GameObject* pieces[] = {Lane(piece, kPlayerLane, &root.transform()),
                                    Lane(piece, kOpponentLane, &root.transform())};
    ASSERT_NE(pieces[0], nullptr);
    ASSERT_NE(pieces[1], nullptr);
    Run runs[2];
    runs[0].runner =
        Place("Prefabs/Player", {kPlayerLane, 0.02f, 1}, &root.transform())->GetComponent<CharController>();
    runs[1].runner =
        Place("Prefabs/Opponent", {kOpponentLane, 0.02f, 1}, &root.transform())->GetComponent<CharController>();
    ASSERT_NE(runs[0].runner, nullptr);
    ASSERT_NE(runs[1].runner, nullptr);
    static_cast<EnemyController*>(runs[1].runner)->_timer = 1e9f;
    for (Run& r : runs) r.runner->ChangeState(state);
    RunFrames(30);
    LevelBehaviour::RaceStarted.Invoke();
    const double start = world().time().Now();
    const float beyond = kPieceStart + piece.length + 3;
    for (int frame = 0; frame < 60 * 40; ++frame) {
      RunFrames(1);
      bool done = true;
      for (Run& r : runs) {
        const Vector3 p = r.runner->transform().position();
        if (!r.fell && p.y < -3) r.fell = true;
        if (!r.fell && r.passedAt < 0 && p.z > beyond && p.y > -0.2f) r.passedAt = world().time().Now() - start;
        done &= r.fell || r.passedAt >= 0;
      }
      if (done) break;
    }
    if (runs[0].passedAt >= 0) passTime[state] = runs[0].passedAt;

    for (int lane = 0; lane < 2; ++lane) {
      SCOPED_TRACE(lane == 0 ? "player's lane" : "opponent's lane");
      const Run& r = runs[lane];
      const Outcome want = piece.For(state);
      if (want == Outcome::Falls) {
        EXPECT_TRUE(r.fell) << "expected: " << ToText(want);
        continue;
      }
      ASSERT_GE(r.passedAt, 0) << "expected: " << ToText(want) << "; it stopped at "
                               << r.runner->transform().position().z << ", height "
                               << r.runner->transform().position().y;
      EXPECT_FALSE(r.fell);
      // Back on its own feet in its own lane.
      EXPECT_TRUE(r.runner->GetCharacterController()->enabled());
      EXPECT_FALSE(r.runner->_isJumping);
      const auto* body = r.runner->GetComponent<engine::Rigidbody>();
      ASSERT_NE(body, nullptr) << "the runners' prefabs carry the body the slide rail flings";
      EXPECT_TRUE(body->isKinematic());
      EXPECT_EQ(r.runner->transform().rotation(), engine::Quaternion::identity());
      EXPECT_NEAR(r.runner->transform().position().x, lane == 0 ? kPlayerLane : kOpponentLane, 0.3f);
      if (const AnimationController* driver = r.runner->GetAnimationController()) {
        EXPECT_TRUE(driver->animator()->enabled()) << "not left rolling";
      }
    }
    if (std::string(piece.name) == "Crowd") {
      int touched = 0;
      for (const RagdollHelper* b : pieces[0]->GetComponentsInChildren<RagdollHelper>()) touched += b->_touched ? 1 : 0;
      if (state == CharacterState::Fat) {
        EXPECT_GE(touched, 4) << "the Fat runner barges through the bystanders";
      } else {
        EXPECT_EQ(touched, 0);
      }
    }
    world().Destroy(&root);
    RunFrames(1);
  }
  // A slowed state takes a good deal longer than the demanded one.
  const double right = passTime.count(piece.need) != 0 ? passTime[piece.need] : -1;
  ASSERT_GT(right, 0);
  for (CharacterState state : kStates)
    if (piece.For(state) == Outcome::Slowed) {
      ASSERT_EQ(passTime.count(state), 1u);
      EXPECT_GT(passTime[state], right + 2)
          << ToString(state) << " took " << passTime[state] << " s, " << ToString(piece.need) << " " << right << " s";
    }
}

INSTANTIATE_TEST_SUITE_P(Data, PathPieces, ::testing::ValuesIn(kPieces),
                         [](const ::testing::TestParamInfo<Piece>& info) { return std::string(info.param.name); });

}  // namespace
