// The level cycle in the game's own scenes: a level attempt from its start before the first tap,
// through the level's end and the game-over panel, to the report of the attempt and the next
// level; lost levels played again; level numbers cycling through the list; a level list that
// cannot be played stopping the cycle behind the cover.

#include "game/flow/in_game_controller.h"

#include <gtest/gtest.h>

#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "game/crossfade_behaviour.h"
#include "game/flow/game_content_types.h"
#include "game/player_data.h"
#include "platform/core/log.h"
#include "platform/core/ref.h"
#include "screens/game_over_panel.h"
#include "screens/moving_coin_animator.h"
#include "tests/game/flow/flow_fixture.h"
#include "track/level_behaviour.h"

namespace flow_test {
namespace {

class InGameControllerTest : public FlowFixture {};

// When a flying coin landed: it hides on arrival.
struct CoinLanding {
  bool flew = false;
  double landedAt = -1;
  void Watch(const engine::GameObject& coin, double now) {
    if (coin.activeSelf()) {
      flew = true;
    } else if (flew && landedAt < 0) {
      landedAt = now;
    }
  }
};

TEST_F(InGameControllerTest, AWonLevelRunsFromItsStartThroughTheGameOverPanelToTheNextLevel) {
  const std::vector<std::string> levels = ShippedLevelList();
  ASSERT_GE(levels.size(), 2u);
  ASSERT_TRUE(MakeGame(levels));
  ASSERT_TRUE(RunUntil([] { return LevelReady(); }, 10));
  const engine::Ref<engine::GameObject> first = &CurrentLevel()->gameObject();

  // Started, and the level's step measured, before the player has touched anything.
  EXPECT_EQ(Count("GameStarted"), 1u);
  EXPECT_TRUE(StepRunning("L001"));
  RunSeconds(2);
  EXPECT_EQ(Count("RaceStarted"), 0u);
  ASSERT_TRUE(TapTheScreen());
  ASSERT_TRUE(RunUntil([&] { return Count("RaceStarted") == 1; }, 0.2));

  // The end at half speed: the level's delay is real time, the wait before the panel game time.
  SetTimeScale(0.5);
  const float delay = 0.5f;
  const double calledAt = world().time().RealtimeSinceStartup();
  EndLevel(true, delay);
  ASSERT_TRUE(RunUntil([&] { return Count("Completed(true)") == 1; }, 2));
  const FlowEvent completed = Last("Completed(true)");
  EXPECT_GE(completed.realTime - calledAt, delay - 1e-4);
  EXPECT_LE(completed.realTime - calledAt, delay + kFrame + 1e-4);
  ASSERT_TRUE(RunUntil([&] { return log().Has(engine::LogType::Info, "GameoverPanel"); }, 4));
  const double waited = world().time().Now() - completed.gameTime;
  EXPECT_GE(waited, 1 - 1e-4);
  EXPECT_LE(waited, 1 + 0.5 * kFrame + 1e-4);
  SetTimeScale(1);
  ASSERT_TRUE(RunUntil([] { return OpenGameOverPanel() != nullptr; }, 1));
  GameOverPanel& panel = *OpenGameOverPanel();
  EXPECT_TRUE(panel.GameOverParams()->IsSuccess);
  const int score = panel.GameOverParams()->Score;
  EXPECT_GE(score, 100);
  EXPECT_LE(score, 199);

  // Declining the multiplier claims the score once: paid as the first coin lands, and the
  // attempt ends a second of game time after the last one lands.
  ASSERT_TRUE(Claim());
  const double claimedAt = world().time().Now();
  EXPECT_EQ(PlayerData::Instance().CurrencyAmount(), 0);
  ASSERT_NE(panel._movingCoin.Get(), nullptr);
  const std::vector<engine::Ref<engine::GameObject>> coins = panel._movingCoin->_coins;
  ASSERT_GE(coins.size(), 2u);
  double paidAt = -1;
  CoinLanding firstCoin, lastCoin;
  ASSERT_TRUE(RunUntil(
      [&] {
        const double now = world().time().Now();
        if (paidAt < 0 && PlayerData::Instance().CurrencyAmount() != 0) paidAt = now;
        firstCoin.Watch(*coins.front(), now);
        lastCoin.Watch(*coins.back(), now);
        return Count("GameEnded(true)") == 1;
      },
      10));
  EXPECT_GT(firstCoin.landedAt, claimedAt);
  EXPECT_EQ(paidAt, firstCoin.landedAt);
  EXPECT_EQ(PlayerData::Instance().CurrencyAmount(), score);
  ASSERT_GT(lastCoin.landedAt, firstCoin.landedAt);
  const double afterLast = Last("GameEnded(true)").gameTime - lastCoin.landedAt;
  EXPECT_GE(afterLast, 1 - 1e-4);
  EXPECT_LE(afterLast, 1 + kFrame + 1e-4);

  // The attempt is reported and the level number moves on; the level goes at the end of the frame.
  EXPECT_TRUE(PlayerData::Instance().FirstLevelCompleted());
  EXPECT_EQ(PlayerData::Instance().PlayerLevel(), 2);
  EXPECT_EQ(FacebookSent("FB_FirstLevelCompleted"), 1u);
  EXPECT_EQ(StoredInt("PlayedGame"), 1);
  EXPECT_FALSE(StepRunning("L001"));
  EXPECT_EQ(FinishedStepCount("L001", 1), 1);
  EXPECT_EQ(ActivePanel(), "");  // the game-over panel closed
  EXPECT_TRUE(CoverShown());      // and the next level is on its way
  RunFrames(1);
  EXPECT_EQ(first.Get(), nullptr);

  ASSERT_TRUE(RunUntil([] { return LevelReady(); }, 3));
  EXPECT_EQ(CurrentLevelName(), LevelObjectName(levels[1]));
  EXPECT_EQ(Count("GameStarted"), 2u);
  EXPECT_TRUE(StepRunning("L002"));
  EXPECT_EQ(Count("Initialized(true)"), 1u);
  EXPECT_EQ(Count("Initialized(false)"), 0u);
  EXPECT_EQ(LevelsInWorld(), 1u);
  EXPECT_EQ(UnexpectedErrors(), std::vector<std::string>{});
}

TEST_F(InGameControllerTest, ALostLevelIsPlayedAgainAndOnlyTheFirstFinishedLevelIsReported) {
  const std::vector<std::string> levels = ShippedLevelList();
  ASSERT_TRUE(MakeGame(levels));
  ASSERT_TRUE(RunUntil([] { return LevelReady(); }, 10));
  const engine::Ref<engine::GameObject> first = &CurrentLevel()->gameObject();
  EXPECT_FALSE(PlayerData::Instance().FirstLevelCompleted());

  ASSERT_TRUE(PlayLevel(false));
  EXPECT_GE(lastScore, 100);
  EXPECT_LE(lastScore, 199);
  EXPECT_EQ(first.Get(), nullptr);
  EXPECT_EQ(PlayerData::Instance().PlayerLevel(), 1);
  EXPECT_TRUE(PlayerData::Instance().FirstLevelCompleted());
  EXPECT_EQ(FacebookSent("FB_FirstLevelCompleted"), 1u);
  EXPECT_EQ(FinishedStepCount("L001", 0), 1);
  EXPECT_EQ(FinishedStepCount("L001", 1), 0);
  EXPECT_EQ(StoredInt("PlayedGame").value_or(0), 0);
  ASSERT_TRUE(RunUntil([] { return LevelReady(); }, 3));
  EXPECT_EQ(CurrentLevelName(), LevelObjectName(levels.front()));
  EXPECT_TRUE(StepRunning("L001"));

  ASSERT_TRUE(PlayLevel(false));
  EXPECT_GE(lastScore, 100);
  EXPECT_LE(lastScore, 199);
  EXPECT_EQ(PlayerData::Instance().PlayerLevel(), 1);
  EXPECT_EQ(FacebookSent("FB_FirstLevelCompleted"), 1u);
  EXPECT_EQ(FinishedStepCount("L001", 0), 2);
  EXPECT_EQ(StoredInt("PlayedGame").value_or(0), 0);
  ASSERT_TRUE(RunUntil([] { return LevelReady(); }, 3));
  EXPECT_EQ(CurrentLevelName(), LevelObjectName(levels.front()));
  EXPECT_EQ(LevelsInWorld(), 1u);
  EXPECT_EQ(Count("GameStarted"), 3u);
  EXPECT_EQ(UnexpectedErrors(), std::vector<std::string>{});
}

TEST_F(InGameControllerTest, ASecondCompleteOfTheSameLevelIsNotHeard) {
  ASSERT_TRUE(MakeGame());
  ASSERT_TRUE(RunUntil([] { return LevelReady(); }, 10));
  ASSERT_TRUE(TapTheScreen());
  ASSERT_TRUE(RunUntil([&] { return Count("RaceStarted") == 1; }, 0.2));
  EndLevel(true);
  ASSERT_TRUE(RunUntil([&] { return Count("Completed(true)") == 1; }, 1));
  // Say the runner falls off past the finish: the level ends again, lost.
  CurrentLevel()->Complete(false, FinishLineBehaviour::kCompleteDelay);
  ASSERT_TRUE(RunUntil([&] { return Count("Completed(false)") == 1; }, 1));

  ASSERT_TRUE(RunUntil([] { return OpenGameOverPanel() != nullptr; }, 3));
  EXPECT_TRUE(OpenGameOverPanel()->GameOverParams()->IsSuccess);
  ASSERT_TRUE(Claim());
  ASSERT_TRUE(RunUntil([&] { return Count("GameEnded(true)") == 1; }, 10));
  RunSeconds(3);
  EXPECT_EQ(log().Count(engine::LogType::Info, "GameoverPanel"), 1u);
  EXPECT_EQ(Count("GameEnded(false)"), 0u);
  EXPECT_EQ(PlayerData::Instance().PlayerLevel(), 2);
  EXPECT_EQ(FinishedStepCount("L001", 1), 1);
  EXPECT_EQ(FinishedStepCount("L001", 0), 0);
  EXPECT_EQ(UnexpectedErrors(), std::vector<std::string>{});
}

TEST_F(InGameControllerTest, LevelNumbersPastTheEndOfTheListCycleFromItsFirstName) {
  InGameController& controller = world().CreateGameObject("Game").AddComponent<InGameController>();
  controller._levelList = {"A", "B", "C"};
  const struct {
    int level;
    const char* path;
  } cases[] = {{1, "Levels/Level_A"}, {3, "Levels/Level_C"}, {4, "Levels/Level_A"}, {5, "Levels/Level_B"}};
  for (const auto& c : cases) EXPECT_EQ(controller.GetLevelToLoad(c.level), c.path) << c.level;
}

// A stored level number at the top of its range (damaged, or edited): a won level leaves it
// there instead of overflowing.
TEST_F(InGameControllerTest, AWonLevelAtTheTopOfTheRangeKeepsTheLevelNumber) {
  prefs().SetInt("PlayerLevel", std::numeric_limits<int>::max());
  ASSERT_TRUE(MakeGame(ShippedLevelList()));
  ASSERT_TRUE(RunUntil([] { return LevelReady(); }, 10));
  ASSERT_TRUE(PlayLevel(true));
  EXPECT_EQ(PlayerData::Instance().PlayerLevel(), std::numeric_limits<int>::max());
}

TEST_F(InGameControllerTest, TheStoredLevelNumberChoosesTheFirstLevel) {
  const std::vector<std::string> levels = ShippedLevelList();
  ASSERT_GE(levels.size(), 2u);
  // From an earlier run, past the end of the list: the second name, once round the list.
  prefs().SetInt("PlayerLevel", static_cast<int>(levels.size()) + 2);
  ASSERT_TRUE(MakeGame(levels));
  ASSERT_TRUE(RunUntil([] { return LevelReady(); }, 10));
  EXPECT_EQ(CurrentLevelName(), LevelObjectName(levels[1]));
}

// A level list the game cannot play: the cycle stops behind the cover with a line saying why.
struct UnplayableList {
  const char* name;
  std::vector<std::string> levels;
  const char* error;  // part of the error line
};

// Its name in the case's name.
void PrintTo(const UnplayableList& list, std::ostream* os) { *os << list.name; }

class InGameControllerUnplayableTest : public FlowFixture, public ::testing::WithParamInterface<UnplayableList> {};

TEST_P(InGameControllerUnplayableTest, StopsTheCycleBehindTheCoverWithAnErrorLine) {
  ASSERT_TRUE(MakeGame(GetParam().levels));
  RunSeconds(5);
  EXPECT_GE(log().CountContaining(GetParam().error), 1u) << testing::PrintToString(log().Messages());
  EXPECT_EQ(CurrentLevel(), nullptr);
  EXPECT_EQ(world().FindObjectOfType<LevelBehaviour>(/*includeInactive=*/true), nullptr);  // nothing half made
  EXPECT_EQ(Count("GameStarted"), 0u);
  EXPECT_FLOAT_EQ(CoverAlpha(), 1.0f);
  EXPECT_EQ(log().Count(engine::LogType::Info, "Begin TRANSITION"), 1u);  // tried once
  EXPECT_EQ(log().Count(engine::LogType::Info, "End TRANSITION"), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Lists, InGameControllerUnplayableTest,
    ::testing::Values(UnplayableList{"Empty", {}, "InGameController: the level list is empty"},
                      UnplayableList{"MissingTemplate", {"Ghost"}, "Levels/Level_Ghost"}),
    [](const ::testing::TestParamInfo<UnplayableList>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace flow_test
