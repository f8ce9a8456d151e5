// The crowd: the runner's state alone picks its way through. Fit leaps over and is locked out of
// stepwise state changes; Skinny squeezes through at 2 along its path; Fat follows its path (the
// last one given for Fat) and the bystanders it touches fly off backwards and upwards as
// ragdolls, while runners in other states leave them standing.

#include <gtest/gtest.h>

#include <vector>

#include "platform/physics/capsule_collider.h"
#include "platform/physics/character_controller.h"
#include "tests/track/paths/paths_fixture.h"
#include "track/character_ragdoll_area.h"
#include "track/ragdoll_helper.h"

namespace paths_test {
namespace {

// A runner whose stepwise state change a test can ask for (the opponent's way of changing).
class SteppingRunner : public CharController {
 public:
  using CharController::ChangeCharacterState;
};

class Crowd : public PathsFixture {
 protected:
  // The trigger covers z 4..6 of the lane at x = 0; the leap lands at depth 16.
  CharacterRagdollArea& CrowdArea() {
    auto& crowd = LaneArea<CharacterRagdollArea>("Crowd", 0, 4, 2, CharacterState::Fat);
    crowd._endPosition = &Marker("Landing", {-3, 1, 16});
    crowd._yOffsetPosition = &Marker("Peak", {0, 6, 10});
    crowd._jumpCompleteSecond = 1.0f;
    crowd._pathDatas.push_back(PathFor(CharacterState::Fat, {{0, 1, 8}}));
    crowd._pathDatas.push_back(PathFor(CharacterState::Skinny, {{-0.6f, 1, 9}, {0, 1, 12}}));
    crowd._pathDatas.push_back(PathFor(CharacterState::Fat, {{0.6f, 1, 9}, {0.6f, 1, 12}, {0, 1, 14}}));
    return crowd;
  }
  PathData PathFor(CharacterState state, const std::vector<Vector3>& points) {
    PathData data;
    data.CharacterState = state;
    for (const Vector3& p : points) data.Path.emplace_back(&Marker("Waypoint", p));
    return data;
  }

  // A bystander standing at (x, 0, z), facing +X; authored solid and dynamic, as its helper
  // must turn it into a standing (trigger, kinematic) figure itself.
  RagdollHelper& Bystander(float x, float z) {
    engine::GameObject& root = world().CreateGameObject("Bystander");
    engine::GameObject& figure = world().CreateGameObject("Figure");
    RagdollHelper* helper = nullptr;
    {
      engine::AwakeBatch batch(world());
      root.transform().SetPosition({x, 0, z});
      root.transform().SetEulerAngles({0, 90, 0});
      figure.transform().SetParent(&root.transform(), false);
      auto& main = root.AddComponent<engine::CapsuleCollider>();
      main.SetCenter({0, 0.8f, 0});
      main.SetRadius(0.6f);
      main.SetHeight(1.6f);
      root.AddComponent<engine::Animator>();
      auto& body = figure.AddComponent<engine::Rigidbody>();
      body.SetMass(100);
      auto& box = figure.AddComponent<engine::BoxCollider>();
      box.SetCenter({0, 0.75f, 0});
      box.SetSize({0.5f, 1.4f, 0.35f});
      helper = &root.AddComponent<RagdollHelper>();
      helper->_forceRigidBody = body;
    }
    return *helper;
  }
  [[nodiscard]] static engine::Rigidbody& FigureBody(const RagdollHelper& b) { return *b._forceRigidBody; }
};

TEST_F(Crowd, AFitRunnerLeapsOverAndCanNoLongerStepItsState) {
  CrowdArea();
  auto& runner = Runner<SteppingRunner>("Runner", "Enemy", 0.3f, 0, CharacterState::Fit);
  StartRace();
  ASSERT_TRUE(StepUntil([&] { return runner._isJumping; }, 200));
  EXPECT_FALSE(runner._canTransform);
  EXPECT_TRUE(Triggered(runner, AnimationController::TriggerJumpingHash));
  EXPECT_FALSE(runner._isClimbing);
  EXPECT_FALSE(static_cast<bool>(runner._onCompleteJump));
  EXPECT_FLOAT_EQ(runner._jumpingData.StartPosition.x, 0.3f);
  EXPECT_EQ(runner._jumpingData.EndPosition, (Vector3{0.3f, 1, 16})) << "its own x, the marker's y and z";
  EXPECT_EQ(runner._jumpingData.YOffsetPosition, (Vector3{0, 6, 10}));
  EXPECT_FLOAT_EQ(runner._jumpingData.JumpCompleteSecond, 1.0f);
  for (const Vector3& offset :
       {runner._jumpingData.OffsetForSkinny, runner._jumpingData.OffsetForFit, runner._jumpingData.OffsetForFat})
    EXPECT_EQ(offset, Vector3::zero());
  ASSERT_TRUE(StepUntil([&] { return !runner._isJumping; }, 200));
  testing_support::ExpectNear(runner.transform().position(), {0.3f, 1, 16}, 0.35f);

  runner.ChangeCharacterState(true);
  runner.ChangeCharacterState(false);
  Step(20);
  EXPECT_EQ(runner.GetCurrentState(), CharacterState::Fit) << "_canTransform stays false";
  runner.ChangeState(CharacterState::Fat);
  EXPECT_EQ(runner.GetCurrentState(), CharacterState::Fat) << "a direct change still works";
}

// The path walked: the runner passes each waypoint of the state's (last) path in order.
TEST_F(Crowd, SkinnyAndFatFollowTheirStatesLastPath) {
  struct Case {
    CharacterState state;
    float speed;
    std::vector<Vector3> waypoints;
  };
  const Case cases[] = {
      {CharacterState::Skinny, CharacterRagdollArea::kSqueezeSpeed, {{-0.6f, 1, 9}, {0, 1, 12}}},
      {CharacterState::Fat, areas_test::kFatSpeed, {{0.6f, 1, 9}, {0.6f, 1, 12}, {0, 1, 14}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ToString(c.state));
    auto& crowd = CrowdArea();
    auto& player = Player(0, c.state);
    StartRace();
    ASSERT_TRUE(StepUntil([&] { return player._isMovePathing; }, 200));
    EXPECT_FLOAT_EQ(player.GetMovementSpeed(), c.speed);
    if (c.state == CharacterState::Skinny) {
      EXPECT_EQ(Gait(player), AnimationController::IsSideSteppingHash);
    }
    std::size_t next = 0;
    ASSERT_TRUE(StepUntil(
        [&] {
          const Vector3 p = player.transform().position();
          if (next < c.waypoints.size() &&
              Vector3::Distance({p.x, 0, p.z}, {c.waypoints[next].x, 0, c.waypoints[next].z}) < 0.15f)
            ++next;
          return !player._isMovePathing;
        },
        1500));
    EXPECT_EQ(next, c.waypoints.size()) << "waypoints passed in order";
    EXPECT_EQ(player.transform().rotation(), engine::Quaternion::identity()) << "facing ahead again";
    EXPECT_FLOAT_EQ(player.GetMovementSpeed(), c.speed);
    engine::Destroy(crowd.gameObject());
    engine::Destroy(player.gameObject());
    Step();
  }
}

TEST_F(Crowd, ABystanderStandsUntilAFatRunnerFlingsItBackwardsAndUp) {
  for (CharacterState state : {CharacterState::Skinny, CharacterState::Fit, CharacterState::Fat}) {
    SCOPED_TRACE(ToString(state));
    auto& bystander = Bystander(0, 8);
    engine::Rigidbody& body = FigureBody(bystander);
    ASSERT_EQ(bystander._colliders.size(), 2u);
    ASSERT_EQ(bystander._rigidbodies.size(), 1u);
    for (const auto& c : bystander._colliders) EXPECT_TRUE(c->isTrigger());
    EXPECT_TRUE(body.isKinematic());
    const Vector3 standing = body.transform().position();

    auto& player = Player(0, state);
    StartRace();
    if (state != CharacterState::Fat) {
      ASSERT_TRUE(RunTo(player, 12)) << "passes through";
      EXPECT_FALSE(bystander._touched);
      EXPECT_TRUE(body.isKinematic());
      EXPECT_TRUE(bystander._mainCollider->enabled());
      EXPECT_TRUE(bystander._animator->enabled());
      for (const auto& c : bystander._colliders) EXPECT_TRUE(c->isTrigger());
      EXPECT_EQ(body.transform().position(), standing);
    } else {
      ASSERT_TRUE(StepUntil([&] { return bystander._touched; }, 200));
      EXPECT_FALSE(bystander._animator->enabled());
      EXPECT_FALSE(body.isKinematic());
      EXPECT_FALSE(bystander._mainCollider->enabled());
      for (const auto& c : bystander._colliders) EXPECT_FALSE(c->isTrigger());
      // It faces +X: backwards is -X. The impulse over its mass, before any physics step.
      testing_support::ExpectNear(body.velocity(), {-2.5f, 2.25f, 0}, 1e-3f);
      Step(10);
      EXPECT_LT(body.transform().position().x, standing.x - 0.3f);
      EXPECT_GT(body.transform().position().y, standing.y + 0.1f);
    }
    engine::Destroy(bystander.gameObject());
    engine::Destroy(player.gameObject());
    Step();
  }
}

}  // namespace
}  // namespace paths_test
