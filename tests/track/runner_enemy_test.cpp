/*
 * Drives opponents through 0.05 s frames of a manual clock and checks how they pick a body state
 * and recover from a fall. Starting the race sets the decisions going; a decision shows as a
 * change of the opponent's timer, which the tests wait on. Look-ahead tests put a trigger area in
 * front of the runner, while checkpoint tests let it pass a gate or hand a trigger message
 * straight to the checkpoint.
 */
#include "track/enemy_controller.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/physics/box_collider.h"
#include "tests/track/runner_fixture.h"
#include "track/character_state_collision.h"
#include "track/check_point_behaviour.h"

namespace runner_test {
namespace {

constexpr int kObstacleLayer = 9;
constexpr int kOtherLayer = 10;

// An area the look-ahead finds; it plays no move, so a runner passing through keeps going.
class ProbeArea : public CharacterStateCollision {
 public:
  void OnCollided(CharController& /*runner*/) override {}
};

class RunnerEnemyTest : public RunnerFixture {
 protected:
  // An opponent standing (punching) at the origin, so only its decisions change anything.
  EnemyController& MakeEnemy(float iq, CharacterState state = CharacterState::Skinny) {
    EnemyController& e = MakeRunner<EnemyController>("Enemy", {}, "Enemy", state);
    e._IQ = iq;
    e._obstacleCheckerMask = 1 << kObstacleLayer;
    e.SetPunching(true);
    return e;
  }
  ProbeArea& MakeArea(float z, CharacterState need, int layer = kObstacleLayer) {
    engine::GameObject& g = world().CreateGameObject("Area");
    g.SetLayer(layer);
    g.transform().SetPosition({0, 0.5f, z});
    auto& box = g.AddComponent<engine::BoxCollider>();
    // One unit deep, so the near face lies half a unit before z: an area at 9.5 begins at 9.0, one
    // at 10.6 at 10.1.
    box.SetSize({3, 3, 1});
    box.SetIsTrigger(true);
    auto& area = g.AddComponent<ProbeArea>();
    area._needCharacterState = need;
    return area;
  }
  // Runs until the opponent's next decision has been made.
  void UntilDecision(EnemyController& e) {
    // A new timer value is taken as the sign of a decision. The limit of 40 frames, 2 s, ends the
    // wait when none comes; the loop then returns without failing, so the caller's own checks must
    // catch it.
    const float next = e._timer;
    for (int i = 0; i < 40 && e._timer == next; ++i) Step();
  }
};

TEST_F(RunnerEnemyTest, FromSkinnyToAFatAreaTakesTwoDecisionsHalfASecondApart) {
  EnemyController& enemy = MakeEnemy(100);
  MakeArea(6, CharacterState::Fat);
  StartRace();
  Step();  // the first decision comes with the first running frame
  EXPECT_EQ(enemy.GetCurrentState(), CharacterState::Fit);
  // Nine frames of 0.05 s, which leaves the tenth for the second decision. Fat is two steps from
  // Skinny, with Fit between.
  RunSeconds(0.45, kStep);
  EXPECT_EQ(enemy.GetCurrentState(), CharacterState::Fit);
  Step();  // 0.5 s after the first
  EXPECT_EQ(enemy.GetCurrentState(), CharacterState::Fat);
  EXPECT_FLOAT_EQ(enemy.GetMovementSpeed(), kFat.MovementSpeed);
}

// At IQ 100 every decision looks ahead (the draw is at most 99); at IQ 0 none does, and the
// random picks move the opponent off the state the area ahead demands.
TEST_F(RunnerEnemyTest, IqDecidesHowOftenTheOpponentLooksAhead) {
  for (const float iq : {100.0f, 0.0f}) {
    SCOPED_TRACE(iq);
    EnemyController& enemy = MakeEnemy(iq);
    ProbeArea& area = MakeArea(6, CharacterState::Skinny);
    int changes = 0;
    enemy.StateChanged.Subscribe([&](CharacterState) { ++changes; });
    StartRace();
    // The opponent starts Skinny and the area demands Skinny, so a look-ahead has nothing to
    // change. The fixture seeds the random generator with 7, which keeps the picks at IQ 0 the
    // same from run to run.
    for (int decision = 0; decision < 30; ++decision) UntilDecision(enemy);
    if (iq == 100)
      EXPECT_EQ(changes, 0);
    else
      EXPECT_GT(changes, 5);
    // Both go before the next round, or the second opponent would have the first round's area
    // ahead of it as well.
    world().DestroyImmediate(&enemy.gameObject());
    world().DestroyImmediate(&area.gameObject());
  }
}

TEST_F(RunnerEnemyTest, LookAheadReachesTenUnitsOnTheCheckedLayersOnly) {
  const struct {
    const char* name;
    float areaZ;
    int layer;
    bool blocker;  // a plain collider on the checked layer in front of the area
    CharacterState expected;
  } cases[] = {
      {"in reach", 9.5f, kObstacleLayer, false, CharacterState::Fat},
      {"too far", 10.6f, kObstacleLayer, false, CharacterState::Fit},
      {"other layer", 5, kOtherLayer, false, CharacterState::Fit},
      {"behind a wall", 6, kObstacleLayer, true, CharacterState::Fit},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts Fit, so a Fat answer points to the area; the three cases that must miss it expect
    // Fit.
    EnemyController& enemy = MakeEnemy(100, CharacterState::Fit);
    ProbeArea& area = MakeArea(c.areaZ, CharacterState::Fat, c.layer);
    engine::GameObject* wall = nullptr;
    if (c.blocker) {
      wall = &world().CreateGameObject("Wall");
      wall->SetLayer(kObstacleLayer);
      wall->transform().SetPosition({0, 0.5f, 3});
      // Solid from z 2.75 to 3.25, well before the area's near face at 5.5, and it has no state to
      // demand.
      wall->AddComponent<engine::BoxCollider>().SetSize({3, 3, 0.5f});
    }
    EXPECT_EQ(enemy.GetNextObstacleState(), c.expected);
    world().DestroyImmediate(&enemy.gameObject());
    world().DestroyImmediate(&area.gameObject());
    if (wall != nullptr) world().DestroyImmediate(wall);
  }
}

TEST_F(RunnerEnemyTest, AFallenOpponentReappearsAtItsLastCheckpointRunning) {
  MakeGround();
  EnemyController& enemy = MakeRunner<EnemyController>("Enemy", {}, "Enemy", CharacterState::Fit);
  enemy._IQ = 100;
  engine::GameObject& spawn = world().CreateGameObject("Spawn");
  spawn.transform().SetPosition({0, 1, 20});
  engine::GameObject& gate = world().CreateGameObject("CheckPoint");
  gate.transform().SetPosition({0, 1, 1});
  auto& gateBox = gate.AddComponent<engine::BoxCollider>();
  gateBox.SetSize({3, 2, 0.5f});
  gateBox.SetIsTrigger(true);
  auto& checkPoint = gate.AddComponent<CheckPointBehaviour>();
  checkPoint._spawnTransform = &spawn.transform();

  StartRace();
  // At 5 units a second the Fit runner covers 0.25 a frame, so eight frames take it about 2 units,
  // past the gate that spans z 0.75 to 1.25.
  Step(8);  // runs through the checkpoint
  ASSERT_EQ(enemy.LastCheckPoint.Get(), &checkPoint);

  enemy.GetAnimationController()->StartFalling();
  enemy.transform().SetPosition({0, -11, 3});
  UntilDecision(enemy);
  testing_support::ExpectNear(enemy.transform().position(), {0, 1, 20});
  EXPECT_TRUE(enemy.enabled());
  EXPECT_TRUE(enemy.GetCharacterController()->enabled());
  EXPECT_TRUE(enemy._gameRunning);
  EXPECT_TRUE(AnimatorOf(enemy).GetBool("IsRunning"));
  Step(6);
  EXPECT_GT(enemy.transform().position().z, 20.5f);  // and runs on from there
}

TEST_F(RunnerEnemyTest, AnOpponentThatPassedNoCheckpointStaysFallen) {
  EnemyController& enemy = MakeEnemy(100);
  enemy.transform().SetPosition({0, -11, 0});
  StartRace();
  UntilDecision(enemy);
  UntilDecision(enemy);
  EXPECT_FLOAT_EQ(enemy.transform().position().y, -11);
}

TEST_F(RunnerEnemyTest, OnlyEnemyTaggedObjectsRecordACheckpoint) {
  auto& checkPoint = world().CreateGameObject("CheckPoint").AddComponent<CheckPointBehaviour>();
  EnemyController& enemy = MakeEnemy(80);
  engine::GameObject& part = world().CreateGameObject("Shield");  // a collider of the opponent's own
  part.SetTag("Enemy");
  part.transform().SetParent(&enemy.transform());
  auto& partBox = part.AddComponent<engine::BoxCollider>();
  EnemyController& stranger = MakeEnemy(80);
  // It still has an EnemyController, so the tag alone keeps it from recording the checkpoint.
  stranger.gameObject().SetTag("Untagged");

  engine::ComponentMessages::TriggerEnter(checkPoint, *stranger.GetCharacterController());
  EXPECT_FALSE(stranger.LastCheckPoint);
  // The shield carries the tag but no EnemyController; the checkpoint must find the one on its
  // parent.
  engine::ComponentMessages::TriggerEnter(checkPoint, partBox);
  EXPECT_EQ(enemy.LastCheckPoint.Get(), &checkPoint);
}

}  // namespace
}  // namespace runner_test
