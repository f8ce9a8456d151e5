// GameController in the game's own scenes: the loading panel first, nothing loaded until the
// back-end client is ready, the first level at once when it already is (on real time, so a paused
// game still gets it), the Initialized event only on a real change, and the player's values
// written when the app goes to the background.

#include "game/flow/game_controller.h"

#include <gtest/gtest.h>

#include "game/crossfade_behaviour.h"
#include "game/flow/game_content_types.h"
#include "game/player_data.h"
#include "gm/tov_gm_controller_base.h"
#include "platform/core/log.h"
#include "platform/device/input.h"
#include "platform/device/platform_event.h"
#include "tests/game/flow/flow_fixture.h"

namespace flow_test {
namespace {

using TovanGM::TovGmControllerBase;

class GameControllerTest : public FlowFixture {};

TEST_F(GameControllerTest, OpensTheLoadingPanelAndLoadsNothingUntilTheClientIsReady) {
  // The UI scene without a boot component: nobody will report the client ready for now.
  ASSERT_TRUE(engine::Input::multiTouchEnabled());
  ASSERT_TRUE(MakeUiScene(ShippedLevelList()));
  EXPECT_EQ(ActivePanel(), GameContentTypes::LoadingPanel);
  EXPECT_FALSE(engine::Input::multiTouchEnabled());  // one finger at a time from the start
  RunSeconds(5);
  EXPECT_EQ(ActivePanel(), GameContentTypes::LoadingPanel);
  EXPECT_FALSE(GameController::Instance()->IsInitialized());
  EXPECT_EQ(CurrentLevel(), nullptr);
  EXPECT_FALSE(CoverShown());
  EXPECT_EQ(log().Count(engine::LogType::Info, "Begin TRANSITION"), 0u);
  EXPECT_EQ(events.size(), 0u);

  // The real boot component arrives; offline it reports itself ready from its stored settings.
  bool clientWasReady = false;
  const engine::ScopedSubscription probe =
      GameController::Initialized.Connect([&](bool) { clientWasReady = TovGmControllerBase::IsInitialized(); });
  ASSERT_NE(MakeBootScene(), nullptr);
  ASSERT_TRUE(RunUntil([] { return GameController::Instance()->IsInitialized(); }, 2));
  EXPECT_TRUE(clientWasReady);
  EXPECT_TRUE(CoverShown());  // the first transition began
  EXPECT_EQ(CurrentLevel(), nullptr);
  ASSERT_TRUE(RunUntil([] { return LevelReady(); }, 3));
  EXPECT_EQ(CurrentLevelName(), LevelObjectName(ShippedLevelList().front()));
  EXPECT_EQ(Count("Initialized(true)"), 1u);
  EXPECT_EQ(Count("GameStarted"), 1u);
}

TEST_F(GameControllerTest, AClientReadyBeforehandGetsTheFirstLevelCrossfadeInRealSecondsLaterEvenWhilePaused) {
  ASSERT_NE(MakeBootScene(), nullptr);
  ASSERT_TRUE(RunUntil([] { return TovGmControllerBase::IsInitialized(); }, 2));
  SetTimeScale(0);
  const double gameTime = world().time().Now();
  ASSERT_TRUE(MakeUiScene(ShippedLevelList()));
  // No event was waited for: initialized and covering before the scene call returned.
  EXPECT_TRUE(GameController::Instance()->IsInitialized());
  EXPECT_EQ(Count("Initialized(true)"), 1u);
  EXPECT_TRUE(CoverShown());
  EXPECT_EQ(log().Count(engine::LogType::Info, "Begin TRANSITION"), 1u);

  const double began = world().time().RealtimeSinceStartup();
  const double fadeIn = CrossfadeBehaviour::Instance()->CrossfadeIn;
  ASSERT_TRUE(RunUntil([] { return CurrentLevel() != nullptr; }, 2));
  const double took = world().time().RealtimeSinceStartup() - began;
  EXPECT_GE(took, fadeIn - 1e-4);
  EXPECT_LE(took, fadeIn + kFrame + 1e-4);
  EXPECT_EQ(CurrentLevelName(), LevelObjectName(ShippedLevelList().front()));
  // The panel change and the fade-out run on real time as well.
  ASSERT_TRUE(RunUntil([] { return LevelReady(); }, 2));
  EXPECT_EQ(Count("GameStarted"), 1u);
  EXPECT_EQ(world().time().Now(), gameTime);
}

TEST_F(GameControllerTest, InitializedIsRaisedOnRealChangesOnlyAndDoAfterInitializedRunsEachActionOnce) {
  // Alone in the world: no client will ever start the game, so only the calls below change it.
  GameController& game = world().CreateGameObject("Game").AddComponent<GameController>();
  int early = 0;
  game.DoAfterInitialized([&] { ++early; });
  game.SetIsInitialized(false);
  EXPECT_EQ(early, 0);
  EXPECT_TRUE(events.empty());

  game.SetIsInitialized(true);
  EXPECT_EQ(early, 1);
  game.SetIsInitialized(true);
  int late = 0;
  game.DoAfterInitialized([&] { ++late; });
  EXPECT_EQ(late, 1);  // at once

  // Down and up again: an action that waits runs on the raise to true, the earlier ones never again.
  game.SetIsInitialized(false);
  int again = 0;
  game.DoAfterInitialized([&] { ++again; });
  EXPECT_EQ(again, 0);
  game.SetIsInitialized(true);
  EXPECT_EQ(again, 1);
  EXPECT_EQ(early, 1);
  EXPECT_EQ(late, 1);

  std::vector<std::string> raised;
  for (const FlowEvent& e : events) raised.push_back(e.name);
  EXPECT_EQ(raised, (std::vector<std::string>{"Initialized(true)", "Initialized(false)", "Initialized(true)"}));
}

TEST_F(GameControllerTest, PausingWritesEveryChangedPlayerValueAtOnceResumingNothingAndQuittingTheRest) {
  ASSERT_TRUE(MakeGame());
  RunFrames(2);
  // Started with the defaults written.
  EXPECT_EQ(StoredInt("CurrencyAmount"), 0);
  EXPECT_EQ(StoredInt("PlayerLevel"), 1);
  EXPECT_EQ(StoredInt("Vibration"), 1);

  PlayerData& player = PlayerData::Instance();
  player.SetCurrencyAmount(250);
  player.SetPlayerLevel(3);
  player.SetVibration(false);
  RunFrames(1);
  EXPECT_EQ(StoredInt("CurrencyAmount"), 0);  // in memory only, until the next save

  backend().Push(engine::PlatformEvent::Pause(true));
  RunFrames(1);
  EXPECT_EQ(StoredInt("CurrencyAmount"), 250);
  EXPECT_EQ(StoredInt("PlayerLevel"), 3);
  EXPECT_EQ(StoredInt("Vibration"), 0);

  player.SetCurrencyAmount(300);
  backend().Push(engine::PlatformEvent::Pause(false));
  RunFrames(1);
  EXPECT_EQ(StoredInt("CurrencyAmount"), 250);

  world().SendApplicationQuit();  // as the program does once it stops stepping
  EXPECT_EQ(StoredInt("CurrencyAmount"), 300);
}

}  // namespace
}  // namespace flow_test
