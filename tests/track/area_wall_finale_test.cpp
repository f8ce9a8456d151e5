// The wall finale: the first runner to arrive charges Fat at 10 through the walls, thinning by a
// drawn amount at each; the level ends at the wall where it is thin, or at once as lost when the
// opponent got there first.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "foundation/coroutine_controller.h"
#include "platform/anim/explodable.h"
#include "platform/core/random.h"
#include "platform/render/text_mesh.h"
#include "tests/track/areas_fixture.h"
#include "track/camera_controller.h"
#include "track/transform_panel_behaviour.h"
#include "track/wall_destruct_area.h"
#include "track/wall_destruct_behaviour.h"

namespace areas_test {
namespace {

// Checks how a runner's Fat blend shape is spent wall by wall and how that ends the level. The
// fixture lays an entry area and a row of walls on the shared track, and each test places runners,
// starts the race and steps the world until the state it wants to see. The amount taken per wall
// lives in a static member that the area sets on entry and the walls use, so tests that start a
// runner beyond the area set it by hand. Level results arrive through a subscription and collect
// in a vector in the order they were announced.
constexpr float kAreaZ = 10;         // the finale's entry
constexpr float kFirstWallZ = 20;    // walls every kWallGap after it
constexpr float kWallGap = 5;

// Adds to the base track the objects the finale acts on: a level, a camera controller and a
// transform panel. These stay for the whole test, while areas, walls and runners can be rebuilt
// several times within it.
class WallFinale : public AreasFixture {
 protected:
  WallFinale() {
    TovanCoroutine::CoroutineController::ResetForTesting();
    world().CreateGameObject("Level").AddComponent<LevelBehaviour>();
    world().CreateGameObject("Cameras").AddComponent<CameraController>();
    engine::GameObject& panel = world().CreateGameObject("Panel");
    // The child is parented before the behaviour is added, so the panel already has its button
    // group when it wakes.
    world().CreateGameObject("Buttons").transform().SetParent(&panel.transform());
    panel.AddComponent<TransformPanelBehaviour>();
    // The base constructor has already reset LevelBehaviour, so this connection is made after that
    // reset and is not lost to it.
    completed = LevelBehaviour::Completed.Connect([this](bool won) { results.push_back(won); });
  }
  ~WallFinale() override {
    TransformPanelBehaviour::ResetForTesting();
    TovanCoroutine::CoroutineController::ResetForTesting();
  }

  // The finale's area and `count` walls with multipliers 1, 2, ...
  WallDestructArea& Finale(int count) {
    // The area is added before any wall exists and its list is filled below, so the amount has to
    // be worked out on entry. With a depth of 2 it spans z 9 to 11, well short of the first wall.
    auto& area = Area<WallDestructArea>("Finale", kAreaZ, 2);
    for (int i = 0; i < count; ++i) {
      engine::GameObject& wall = world().CreateGameObject("Wall " + std::to_string(i + 1));
      engine::AwakeBatch batch(world());  // the fields are set before the wall wakes
      // Wall i stands at 20 + 5 * i: three walls are at 20, 25 and 30, and the tenth of ten is at
      // 65.
      wall.transform().SetPosition({0, 1.5f, kFirstWallZ + kWallGap * static_cast<float>(i)});
      auto& box = wall.AddComponent<engine::BoxCollider>();
      box.SetSize({8, 3, 0.5f});
      box.SetIsTrigger(true);
      auto& explodable = wall.AddComponent<engine::Explodable>();
      explodable.SetPieceLifetime(0.02f);  // gone before a runner reaches them
      engine::GameObject& label = world().CreateGameObject("Label");
      label.transform().SetParent(&wall.transform(), false);
      auto& wallBehaviour = wall.AddComponent<WallDestructBehaviour>();
      wallBehaviour._explodable = &explodable;
      wallBehaviour._multiplierText = &label.AddComponent<engine::TextMesh>();
      wallBehaviour._multiplier = i + 1;
      // The area gets the wall's object, while the fixture keeps the behaviour in walls so that
      // Exploded() can count it later. Neither the vector nor its pointers own anything.
      area._wallList.emplace_back(&wall);
      walls.push_back(&wallBehaviour);
    }
    return area;
  }
  [[nodiscard]] int Exploded() const {
    int n = 0;
    for (const WallDestructBehaviour* wall : walls) n += wall->_explodable->exploded() ? 1 : 0;
    return n;
  }
  // Steps until every runner has stopped for good (all disabled) or 30 s have passed.
  void RunToTheEnd() {
    // A runner the finale froze is already disabled, so in practice this waits for the charging
    // one. The return value is dropped: a timeout shows up in the caller's expectations on walls,
    // results or gait.
    StepUntil(
        [&] {
          for (const CharController* c : world().FindObjectsOfType<CharController>())
            if (c->enabled()) return false;
          return true;
        },
        1500);
    Step(2);  // the completion's zero delay
  }
  // Everything but the floor, the level, the cameras and the panel goes.
  void ClearTrack() {
    // Only roots are visited, since children go with their parents: the labels leave with their
    // walls, and the buttons stay with the panel.
    for (engine::GameObject* root : world().RootObjects()) {
      const std::string& name = root->name();
      if (name != "Floor" && name != "Level" && name != "Cameras" && name != "Panel") engine::Destroy(root);
    }
    Step();
    // The pointers refer to walls that were just destroyed, so Exploded() must not see them again.
    // Clearing results as well lets each case expect exactly one outcome.
    walls.clear();
    results.clear();
  }
  // A seed whose first draw in [4, walls) gives r.
  static std::uint32_t SeedDrawing(int r, int walls) {
    // The upper bound of the range is exclusive, so ten walls give an r from 4 to 9. The generator
    // is left freshly seeded, so call this after the track is built and right before the race,
    // with no other draw in between.
    for (std::uint32_t seed = 1; seed < 10000; ++seed) {
      engine::Random::InitState(seed);
      engine::RandomSource probe = engine::Random::Source();  // a copy: the game's draw is left to come
      if (probe.Range(4, walls) == r) {
        engine::Random::InitState(seed);
        return seed;
      }
    }
    // This failure does not stop the test, which carries on with whatever the last seed tried
    // gives.
    ADD_FAILURE() << "no seed draws " << r;
    return 0;
  }

  std::vector<WallDestructBehaviour*> walls;
  std::vector<bool> results;
  // Declared last and so destroyed first: the handler writes to results, which must outlive the
  // connection.
  engine::ScopedSubscription completed;
};

TEST_F(WallFinale, TheDrawDecidesAtWhichWallTheLevelEnds) {
  struct Case {
    int r, amount, endingWall;
  };
  // The amount is 100 / r rounded down, and the level ends at the first wall that brings the shape
  // to 0. For r = 5, five walls take 5 * 20 = 100. For r = 6, six walls take only 6 * 16 = 96, so
  // a seventh is needed; likewise 9 * 11 = 99 leaves 1 for the tenth.
  const Case cases[] = {{4, 25, 4}, {5, 20, 5}, {6, 16, 7}, {7, 14, 8}, {8, 12, 9}, {9, 11, 10}};
  for (const Case& c : cases) {
    SCOPED_TRACE("r = " + std::to_string(c.r));
    Finale(10);
    auto& player = Player(0, CharacterState::Fat);
    SeedDrawing(c.r, 10);
    StartRace();
    RunToTheEnd();
    EXPECT_EQ(WallDestructArea::BlendShapeAmountPerWall, c.amount);
    EXPECT_EQ(Exploded(), c.endingWall);
    EXPECT_FLOAT_EQ(Shape(player), 0.0f);
    EXPECT_EQ(results, (std::vector<bool>{true}));
    EXPECT_EQ(Gait(player), AnimationController::IsDancingHash);
    ClearTrack();
  }
}

TEST_F(WallFinale, WithFourWallsOrFewerTheLastWallEndsIt) {
  struct Case {
    int walls, amount;
  };
  // Here the amount depends on the wall count alone, so no seed is set, and it is rounded up:
  // three walls take 3 * 34 = 102, whereas 33 each would leave 1 with no wall left to take it.
  for (const Case& c : {Case{1, 100}, Case{2, 50}, Case{3, 34}, Case{4, 25}}) {
    SCOPED_TRACE(std::to_string(c.walls) + " walls");
    EXPECT_EQ(WallDestructArea::AmountPerWall(c.walls), c.amount);
    Finale(c.walls);
    Player(0, CharacterState::Fat);
    StartRace();
    RunToTheEnd();
    EXPECT_EQ(WallDestructArea::BlendShapeAmountPerWall, c.amount);
    EXPECT_EQ(Exploded(), c.walls);
    EXPECT_EQ(results, (std::vector<bool>{true}));
    ClearTrack();
  }
  EXPECT_EQ(WallDestructArea::AmountPerWall(0), 100) << "an empty list ends at the first wall there is";
}

TEST_F(WallFinale, EntryFreezesTheOtherRunnerAndChargesFatAtTen) {
  auto& area = Finale(10);
  // Both run at the same speed, so the two units of head start decide who arrives first.
  auto& player = Player(2, CharacterState::Fit);
  auto& opponent = Opponent(0, CharacterState::Fit);
  StartRace();
  ASSERT_TRUE(StepUntil([&] { return area.charController() != nullptr; }, 200));
  EXPECT_TRUE(WallDestructArea::_isused);
  EXPECT_EQ(area.charController(), &player);
  EXPECT_FALSE(opponent.enabled());
  EXPECT_EQ(Gait(opponent), AnimationController::IsCryingHash);
  EXPECT_NE(Gait(player), AnimationController::IsCryingHash);
  EXPECT_FALSE(TransformPanelBehaviour::Instance()->ButtonGroup()->activeSelf());
  EXPECT_EQ(player.GetCurrentState(), CharacterState::Fat);
  EXPECT_FALSE(player._canTransform);
  EXPECT_FLOAT_EQ(player.GetMovementSpeed(), 10.0f);
  // The draw is not seeded here, so only its bounds are known: 100 / 9 gives 11 and 100 / 4 gives
  // 25.
  EXPECT_GE(WallDestructArea::BlendShapeAmountPerWall, 11);
  EXPECT_LE(WallDestructArea::BlendShapeAmountPerWall, 25);
  EXPECT_TRUE(results.empty());

  // A tap during the charge changes the state but not the charge.
  TransformPanelBehaviour::Instance()->TransformToSkinny();
  EXPECT_EQ(player.GetCurrentState(), CharacterState::Skinny);
  EXPECT_FLOAT_EQ(player.GetMovementSpeed(), 10.0f);
  EXPECT_FALSE(player._canTransform);
  const float z = opponent.transform().position().z;
  // Half a second, in which a Fit runner at speed 5 would have covered 2.5 units.
  Step(25);
  EXPECT_FLOAT_EQ(opponent.transform().position().z, z) << "the frozen runner moved";
}

TEST_F(WallFinale, TheOpponentFirstLosesTheLevelAtOnceAndStillCharges) {
  Finale(10);
  auto& opponent = Opponent(2, CharacterState::Skinny, 2);
  auto& player = Player(0, CharacterState::Skinny, 0);
  // With r = 4 each wall takes 25, which is why exactly four walls are broken below.
  SeedDrawing(4, 10);
  StartRace();
  ASSERT_TRUE(StepUntil([&] { return WallDestructArea::_isused; }, 200));
  EXPECT_FALSE(player.enabled());
  EXPECT_EQ(Gait(player), AnimationController::IsCryingHash);
  Step(2);
  EXPECT_EQ(results, (std::vector<bool>{false})) << "lost with no delay";
  EXPECT_EQ(opponent.GetCurrentState(), CharacterState::Fat);
  EXPECT_FLOAT_EQ(opponent.GetMovementSpeed(), 10.0f);

  RunToTheEnd();
  EXPECT_EQ(Exploded(), 4);
  EXPECT_EQ(Gait(opponent), AnimationController::IsDancingHash);
  EXPECT_EQ(Gait(player), AnimationController::IsCryingHash);
  // The loss is announced on entry and once more when the opponent's charge ends, still as false.
  EXPECT_EQ(results, (std::vector<bool>{false, false}));
}

TEST_F(WallFinale, OnlyTheFirstRunnerToArriveStartsIt) {
  auto& area = Finale(10);
  auto& player = Player(2, CharacterState::Skinny);
  auto& opponent = Opponent(0, CharacterState::Skinny);
  StartRace();
  ASSERT_TRUE(StepUntil([&] { return area.charController() != nullptr; }, 200));
  const int amount = WallDestructArea::BlendShapeAmountPerWall;
  // The frozen opponent comes back to life and reaches the area too: nothing starts again.
  opponent.SetEnabled(true);
  // Two units past the centre puts the opponent beyond the far edge at 11, so it has crossed the
  // whole trigger.
  ASSERT_TRUE(RunTo(opponent, kAreaZ + 2));
  EXPECT_EQ(area.charController(), &player);
  EXPECT_EQ(opponent.GetCurrentState(), CharacterState::Skinny);
  EXPECT_FLOAT_EQ(opponent.GetMovementSpeed(), kSkinnySpeed);
  EXPECT_TRUE(player.enabled());
  EXPECT_EQ(WallDestructArea::BlendShapeAmountPerWall, amount);

  // A new finale starts unused.
  Area<WallDestructArea>("Another finale", 200);
  EXPECT_FALSE(WallDestructArea::_isused);
}

TEST_F(WallFinale, LeavingTheAreaEndsTheChargesLock) {
  auto& area = Finale(10);
  auto& player = Player(0, CharacterState::Skinny);
  StartRace();
  // The area's far edge is at 11, so at 13 the runner is clear of it.
  ASSERT_TRUE(RunTo(player, kAreaZ + 3));
  Step();
  ASSERT_EQ(area.charController(), &player);
  // The lock works through a listener on the runner's StateChanged; none may remain after the
  // exit, or the next change would bring back the charge speed.
  EXPECT_EQ(player.StateChanged.Count(), 0u);
  TransformPanelBehaviour::Instance()->TransformToFit();
  EXPECT_FLOAT_EQ(player.GetMovementSpeed(), kFitSpeed) << "out of the area a change sets the state's speed";
}

TEST_F(WallFinale, EachWallShowsItsMultiplierAndOnlyRunnersBreakIt) {
  Finale(3);
  EXPECT_EQ(walls[0]->_multiplierText->text(), "x1");
  EXPECT_EQ(walls[2]->_multiplierText->text(), "x3");

  // Something untagged passing through leaves the wall standing.
  WallDestructArea::BlendShapeAmountPerWall = 25;
  auto& stray = Runner<CharController>("Stray", "Untagged", 0, kFirstWallZ - 3, CharacterState::Fat);
  stray.SetMovementSpeed(10);
  StartRace();
  ASSERT_TRUE(RunTo(stray, kFirstWallZ + 1));
  EXPECT_EQ(Exploded(), 0);
  EXPECT_FLOAT_EQ(Shape(stray), kFatShape);
}

TEST_F(WallFinale, AWallThinsTheRunnerAndExplodesAtOnce) {
  Finale(2);
  WallDestructArea::BlendShapeAmountPerWall = 30;
  // Starting at 17, past the area, keeps the finale from beginning, so the wall's own effect is
  // seen without a draw, a lock or a forced state.
  auto& player = Player(kFirstWallZ - 3, CharacterState::Fat);
  player.SetMovementSpeed(10);
  StartRace();
  ASSERT_TRUE(StepUntil([&] { return Exploded() == 1; }, 100));
  EXPECT_FLOAT_EQ(Shape(player), kFatShape - 30);
  EXPECT_FALSE(walls[0]->gameObject().activeSelf());
  EXPECT_FALSE(TransformPanelBehaviour::Instance()->ButtonGroup()->activeSelf());
  EXPECT_EQ(player.GetCurrentState(), CharacterState::Fat) << "the wall hides the buttons and keeps the selection";
  // The shape is down to 70, not yet 0, so the run goes on and no result is announced.
  EXPECT_TRUE(player.enabled());
  EXPECT_TRUE(results.empty());
}

TEST_F(WallFinale, AWallTheEndingCameraHidStaysHiddenAndUnbroken) {
  Finale(2);
  WallDestructArea::BlendShapeAmountPerWall = 30;
  // The first wall's bricks, hidden as the ending camera hides a wall beside the runner.
  engine::GameObject& bricks = world().CreateGameObject("Hidden bricks");
  auto& hidden = bricks.AddComponent<engine::Explodable>();
  bricks.SetActive(false);
  // Only the explodable is swapped; the wall's trigger stays active, so the runner still hits it.
  walls[0]->_explodable = &hidden;
  auto& player = Player(kFirstWallZ - 3, CharacterState::Fat);
  player.SetMovementSpeed(10);
  const engine::LogCapture log;
  StartRace();
  // Waits on the shape and not on Exploded(), which must stay 0 for this wall.
  ASSERT_TRUE(StepUntil([&] { return Shape(player) < kFatShape; }, 100));
  EXPECT_FLOAT_EQ(Shape(player), kFatShape - 30) << "the wall still thins the runner";
  EXPECT_FALSE(hidden.exploded());
  EXPECT_FALSE(bricks.activeSelf());
  EXPECT_EQ(log.CountContaining("Explodable"), 0u);
}

}  // namespace
}  // namespace areas_test
