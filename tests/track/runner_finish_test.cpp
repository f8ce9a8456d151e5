/*
 * Checks how a level ends when a runner touches a finish trigger. Most tests hand the trigger
 * message straight to the finish, so the runners need not move; the last one lets the player run
 * into it. A touch that counts disables the runners and hides the panel's buttons at once, and the
 * level's completed event follows after a short real-time wait, to be recorded by the fixture's
 * listener. Player and opponent are made before the finish, whose first frame runs inside
 * MakeFinish.
 */
#include "track/finish_line_behaviour.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/camera/virtual_camera.h"
#include "platform/physics/box_collider.h"
#include "platform/prefs/player_prefs.h"
#include "tests/track/runner_fixture.h"
#include "track/camera_controller.h"
#include "track/enemy_controller.h"
#include "track/player_controller.h"
#include "track/transform_panel_behaviour.h"

#if RUNNER_CREATIVE_TOOLS
#include "track/creative_controller.h"
#endif

namespace runner_test {
namespace {

// A level's end: its root, the cameras, the panel, the player's runner (Fat) beside an opponent,
// and a finish trigger in front of them.
class RunnerFinishTest : public RunnerFixture {
 protected:
  RunnerFinishTest() {
    TransformPanelBehaviour::ResetForTesting();
    level = &world().CreateGameObject("Level").AddComponent<LevelBehaviour>();
    ending = &world().CreateGameObject("EndingCam").AddComponent<engine::VirtualCamera>();
    ending->SetPriority(0);
    world().CreateGameObject("Cameras").AddComponent<CameraController>()._endingCam = ending;
    engine::GameObject& panelObject = world().CreateGameObject("Panel");
    buttons = &world().CreateGameObject("Buttons");
    buttons->transform().SetParent(&panelObject.transform());
    panelObject.AddComponent<TransformPanelBehaviour>();
    player = &MakeRunner<PlayerController>("Player", {0, 0, 0}, "Player", CharacterState::Fat);
    enemy = &MakeRunner<EnemyController>("Enemy", {3, 0, 0}, "Enemy", CharacterState::Fit);
    completedListener = LevelBehaviour::Completed.Connect([this](bool success) { completed = success; });
  }
  ~RunnerFinishTest() override { TransformPanelBehaviour::ResetForTesting(); }

  FinishLineBehaviour& MakeFinish(bool isFall, float z = 5) {
    engine::GameObject& g = world().CreateGameObject(isFall ? "FallCatcher" : "Finish");
    // A finish spans y 0 to 2 and x -5 to 5, so both lanes, x 0 and 3, pass through it; a fall
    // catcher spans y -6 to -4, below runners standing at 0.
    g.transform().SetPosition({0, isFall ? -5.0f : 1.0f, z});
    auto& box = g.AddComponent<engine::BoxCollider>();
    box.SetSize({10, 2, 1});
    box.SetIsTrigger(true);
    auto& finish = g.AddComponent<FinishLineBehaviour>();
    finish._isFall = isFall;
    Step();  // Start: the level and the animation drivers
    return finish;
  }
  // A bare collider with no runner behind it, so that tag and layer are all it offers the finish.
  engine::BoxCollider& MakeVisitor(const char* tag, int layer) {
    engine::GameObject& g = world().CreateGameObject("Visitor");
    g.SetTag(tag);
    g.SetLayer(layer);
    return g.AddComponent<engine::BoxCollider>();
  }
  static bool Gait(const CharController& runner, const char* gait) { return AnimatorOf(runner).GetBool(gait); }

  LevelBehaviour* level = nullptr;
  engine::VirtualCamera* ending = nullptr;
  engine::GameObject* buttons = nullptr;
  PlayerController* player = nullptr;
  EnemyController* enemy = nullptr;
  engine::ScopedSubscription completedListener;
  // Empty until the event arrives, which keeps a level not yet ended apart from a lost one, false.
  std::optional<bool> completed;
};

TEST_F(RunnerFinishTest, WhoeverTouchesTheFinishFirstDecidesTheLevel) {
  const struct {
    const char* who;
    bool success;
  } cases[] = {{"Enemy", false}, {"Player", true}};  // a loss leaves "PlayedGame" at 0, the win sets it
  for (const auto& c : cases) {
    SCOPED_TRACE(c.who);
    const bool playerWon = c.success;
    FinishLineBehaviour& finish = MakeFinish(false);
    engine::ComponentMessages::TriggerEnter(
        finish, playerWon ? static_cast<engine::Collider&>(*player->GetCharacterController())
                          : static_cast<engine::Collider&>(*enemy->GetCharacterController()));
    EXPECT_FALSE(player->enabled());
    EXPECT_FALSE(enemy->enabled());
    // The rounds share their runners and nothing here clears a gait between them, so the second
    // round also checks that a winner's dance takes the place of earlier crying.
    EXPECT_EQ(Gait(*player, "IsDancing"), playerWon);
    EXPECT_EQ(Gait(*player, "IsCrying"), !playerWon);
    EXPECT_EQ(Gait(*enemy, "IsDancing"), !playerWon);
    EXPECT_EQ(Gait(*enemy, "IsCrying"), playerWon);
    EXPECT_EQ(player->GetCurrentState(), CharacterState::Skinny);  // turned even though it no longer hears the panel
    EXPECT_EQ(ending->priority(), 100);
    EXPECT_FALSE(buttons->activeSelf());

    SetTimeScale(0);  // the end event waits real time
    // Three frames are 0.15 s and the two after them bring it to 0.25 s; the event must fall in
    // between.
    Step(3);
    EXPECT_FALSE(completed.has_value());
    Step(2);
    ASSERT_TRUE(completed.has_value());
    EXPECT_EQ(*completed, c.success);
    EXPECT_EQ(engine::PlayerPrefs::GetInt("PlayedGame"), c.success ? 1 : 0);

    // Next round from the start.
    SetTimeScale(1);
    completed.reset();
    world().DestroyImmediate(&finish.gameObject());
    // The ending switched both runners off; the player also goes back to Fat, or the turn to
    // Skinny would not show in the next round.
    player->SetEnabled(true);
    enemy->SetEnabled(true);
    player->ChangeState(CharacterState::Fat);
    buttons->SetActive(true);
    ending->SetPriority(0);
  }
}

TEST_F(RunnerFinishTest, TheFallCatcherEndsTheLevelOnlyForThePlayer) {
  FinishLineBehaviour& catcher = MakeFinish(true);
  engine::ComponentMessages::TriggerEnter(catcher, *enemy->GetCharacterController());
  // Ten frames are 0.5 s, more than twice the 0.2 s an ending takes, so an event would have shown
  // by now.
  Step(10);
  EXPECT_FALSE(completed.has_value());
  EXPECT_TRUE(enemy->enabled());
  EXPECT_TRUE(player->enabled());

  engine::ComponentMessages::TriggerEnter(catcher, *player->GetCharacterController());
  EXPECT_FALSE(player->enabled());
  EXPECT_FALSE(enemy->enabled());
  EXPECT_FALSE(buttons->activeSelf());
  EXPECT_FALSE(Gait(*player, "IsCrying"));  // no ending animations for a fall
  Step(3);
  EXPECT_FALSE(completed.has_value());
  Step(2);  // 0.2 s
  ASSERT_TRUE(completed.has_value());
  EXPECT_FALSE(*completed);
  EXPECT_EQ(engine::PlayerPrefs::GetInt("PlayedGame"), 0);
}

TEST_F(RunnerFinishTest, OnlyTaggedRunnersOnTheCharacterLayerCount) {
  FinishLineBehaviour& finish = MakeFinish(false);
  // Each visitor fails one condition: the first has the right layer but not the tag, the second
  // the tag but not the layer.
  engine::ComponentMessages::TriggerEnter(finish, MakeVisitor("Untagged", engine::LayerMask::kCharacterLayer));
  engine::ComponentMessages::TriggerEnter(finish, MakeVisitor("Player", engine::LayerMask::kDefaultLayer));
  Step(10);
  EXPECT_FALSE(completed.has_value());
  EXPECT_TRUE(player->enabled());
  EXPECT_TRUE(enemy->enabled());
  EXPECT_EQ(ending->priority(), 0);
}

#if RUNNER_CREATIVE_TOOLS
// A runner model switched in after the finish started is among those that cry once told.
TEST_F(RunnerFinishTest, ASwitchedInRunnerJoinsTheEndingOnceTheCharacterTypeChanges) {
  CreativeController::ResetForTesting();
  FinishLineBehaviour& finish = MakeFinish(false);
  CharController& late = MakeRunner("LateModel", {6, 0, 0}, "Untagged");
  late.GetAnimationController()->StartRunning();
  // Raised after the late runner exists and before the touch, since the finish had already started
  // when that runner was made.
  CreativeController::CharTypeChanged.Invoke();
  engine::ComponentMessages::TriggerEnter(finish, *player->GetCharacterController());
  EXPECT_TRUE(Gait(late, "IsCrying"));
  CreativeController::ResetForTesting();
}
#endif

TEST_F(RunnerFinishTest, ThePlayerRunningThroughTheFinishWins) {
  MakeGround();
  MakeFinish(false, 2);
  // The Fit opponent runs at 5 units a second against the Fat player's 4, so left free it could
  // reach the finish first.
  enemy->SetPunching(true);  // stays behind
  StartRace();
  // At 0.2 units a frame the player needs about eight frames to the box's near face at z 1.5; the
  // limit of 40 ends a race nobody wins.
  for (int i = 0; i < 40 && !completed.has_value(); ++i) Step();
  ASSERT_TRUE(completed.has_value());
  EXPECT_TRUE(*completed);
  EXPECT_TRUE(Gait(*player, "IsDancing"));
  EXPECT_LT(player->transform().position().z, 2.5f);  // frozen at the line
}

}  // namespace
}  // namespace runner_test
