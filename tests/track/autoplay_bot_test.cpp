#include "track/autoplay_bot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/core/clock.h"
#include "platform/core/random.h"
#include "platform/physics/box_collider.h"
#include "platform/physics/character_controller.h"
#include "platform/resources/resources.h"
#include "platform/resources/template_registry.h"
#include "platform/setup/platform_modules.h"
#include "platform/setup/platform_template_types.h"
#include "platform/ui/button.h"
#include "platform/ui/canvas.h"
#include "platform/ui/image.h"
#include "platform/ui/rect_transform.h"
#include "tests/support/world_fixture.h"
#include "tests/track/shipped_data.h"
#include "track/autoplay_run.h"
#include "track/character_state_collision.h"
#include "track/level_behaviour.h"
#include "track/player_controller.h"
#include "track/track_template_types.h"
#include "track/transform_panel_behaviour.h"

namespace {

constexpr double kFrame = 1.0 / 60.0;

using track_testing::DataFolder;
using track_testing::LevelList;

// The game's templates from data/, and each played level in a world and on a clock of its own,
// so two plays of one level start from the same state.
class AutoplayFixture : public testing_support::WorldFixture {
 protected:
  struct Play {
    engine::ManualClock clock;
    engine::ScopedProcessClock processClock{clock};
    engine::World world{clock};
    std::unique_ptr<AutoplayRun> run;
    std::int64_t firstFrame = 0;
    std::string notes;  // what the run saw, for the message of a failed expectation

    void Frame() {
      clock.Advance(kFrame);
      run->Step();
    }
    void ToEnd() {
      while (!run->Done()) Frame();
    }
  };

  AutoplayFixture() {
    engine::RegisterPlatformTemplateTypes(registry_);
    RegisterTrackTemplateTypes(registry_);
    engine::Resources::SetRoot(DataFolder());
    engine::Resources::SetRegistry(&registry_);
  }
  ~AutoplayFixture() override {
    engine::Resources::SetRegistry(nullptr);
    engine::Resources::SetRoot("data");
    LevelBehaviour::ResetForTesting();
  }

  // The level built and started, with the game's randomness seeded too; not yet stepped.
  std::unique_ptr<Play> Begin(const std::string& level, AutoplayBotSettings bot) {
    auto play = std::make_unique<Play>();
    engine::AddPlatformModules(play->world);
    engine::Random::InitState(bot.seed);
    AutoplayRunSettings settings;
    settings.level = level;
    settings.bot = bot;
    play->run = std::make_unique<AutoplayRun>(play->world, settings);
    play->run->OnNote([notes = &play->notes](const std::string& line) { *notes += line + "\n"; });
    play->firstFrame = play->world.time().FrameCount();
    std::string error;
    EXPECT_TRUE(play->run->Start(error)) << error;
    if (!error.empty()) play->run.reset();
    return play;
  }
  std::unique_ptr<Play> PlayToEnd(const std::string& level, AutoplayBotSettings bot) {
    auto play = Begin(level, bot);
    if (play->run != nullptr) play->ToEnd();
    return play;
  }

  static AutoplayBotSettings Bot(float errorRate, std::uint32_t seed = 1) {
    AutoplayBotSettings bot;
    bot.errorRate = errorRate;
    bot.seed = seed;
    return bot;
  }

 private:
  engine::TemplateRegistry registry_;
};

TEST(AutoplayLevels, TheSettingsListLevels) { EXPECT_FALSE(LevelList().empty()) << DataFolder(); }

class AutoplayLevel : public AutoplayFixture, public ::testing::WithParamInterface<std::string> {};

TEST_P(AutoplayLevel, ABotThatPressesTheDemandedStateWins) {
  const auto play = PlayToEnd(GetParam(), Bot(0));
  ASSERT_NE(play->run, nullptr);
  const AutoplayResult& r = play->run->result();
  ASSERT_TRUE(r.finished) << play->notes;
  EXPECT_TRUE(r.won) << play->notes;
  EXPECT_NE(r.ending, LevelEnding::Fall);
  EXPECT_NE(r.ending, LevelEnding::Unknown);
  EXPECT_EQ(r.player.areasFailed, 0) << play->notes;
  EXPECT_GT(r.player.areasPassed, 0);
  EXPECT_EQ(play->run->bot()->tutorialTaps(), 1);
  for (const AutoplayBot::Press& press : play->run->bot()->presses()) EXPECT_FALSE(press.wrong);
}

TEST_P(AutoplayLevel, ABotThatAlwaysPressesAWrongButtonLoses) {
  const auto play = PlayToEnd(GetParam(), Bot(1));
  ASSERT_NE(play->run, nullptr);
  const AutoplayResult& r = play->run->result();
  ASSERT_TRUE(r.finished) << play->notes;
  EXPECT_FALSE(r.won) << play->notes;
  EXPECT_GT(r.player.areasFailed, 0) << play->notes;
  EXPECT_EQ(r.player.areasPassed, 0) << play->notes;
  for (const AutoplayBot::Press& press : play->run->bot()->presses()) EXPECT_TRUE(press.wrong);
}

INSTANTIATE_TEST_SUITE_P(Data, AutoplayLevel, ::testing::ValuesIn(LevelList()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(AutoplayLevel);

class AutoplayBotPlay : public AutoplayFixture {
 protected:
  void SetUp() override {
    const auto levels = LevelList();
    if (levels.empty()) GTEST_SKIP() << "no levels in " << DataFolder();
    level_ = levels.front();
  }
  std::string level_;
};

TEST_F(AutoplayBotPlay, TheSameSeedPressesTheSameButtonsAtTheSameFrames) {
  struct Seen {
    std::vector<AutoplayBot::Press> presses;  // frames counted from the run's start
    AutoplayResult result;
  };
  // One play at a time: the singletons of the game follow the newest world.
  const auto playOnce = [&] {
    const auto play = PlayToEnd(level_, Bot(0.4f, 21));
    Seen seen;
    if (play->run == nullptr) return seen;
    seen.presses = play->run->bot()->presses();
    for (AutoplayBot::Press& p : seen.presses) p.frame -= play->firstFrame;
    seen.result = play->run->result();
    return seen;
  };
  const Seen a = playOnce();
  const Seen b = playOnce();
  ASSERT_FALSE(a.presses.empty());
  ASSERT_EQ(a.presses.size(), b.presses.size());
  for (std::size_t i = 0; i < a.presses.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(a.presses[i].frame, b.presses[i].frame);
    EXPECT_EQ(a.presses[i].state, b.presses[i].state);
    EXPECT_EQ(a.presses[i].wrong, b.presses[i].wrong);
  }
  EXPECT_EQ(a.result.won, b.result.won);
  EXPECT_EQ(a.result.frames, b.result.frames);
  EXPECT_EQ(a.result.player.areasFailed, b.result.player.areasFailed);
}

TEST_F(AutoplayBotPlay, EveryPressIsAPointerClickOnThePanelsButton) {
  const auto play = Begin(level_, Bot(0.3f, 5));
  ASSERT_NE(play->run, nullptr);
  std::map<CharacterState, int> clicks;
  std::vector<engine::ScopedSubscription> probes;
  for (CharacterState state : {CharacterState::Skinny, CharacterState::Fit, CharacterState::Fat}) {
    engine::RectTransform* rect = AutoplayBot::ButtonRect(play->world, state);
    ASSERT_NE(rect, nullptr) << ToString(state);
    auto* button = rect->gameObject().GetComponent<engine::Button>();
    ASSERT_NE(button, nullptr) << ToString(state);
    probes.push_back(button->ConnectListener([&clicks, state] { ++clicks[state]; }));
  }
  std::vector<CharacterState> broadcast;
  bool ended = false;
  const engine::ScopedSubscription heard =
      TransformPanelBehaviour::CharacterStateChanged.Connect([&](CharacterState s) {
        if (!ended) broadcast.push_back(s);
      });
  // The panel selects Skinny by itself when the level ends; that is not a press.
  const engine::ScopedSubscription end = LevelBehaviour::Completed.Connect([&](bool) { ended = true; });
  play->ToEnd();

  const auto& presses = play->run->bot()->presses();
  ASSERT_FALSE(presses.empty());
  std::map<CharacterState, int> pressed;
  std::vector<CharacterState> order;
  for (const AutoplayBot::Press& p : presses) {
    ++pressed[p.state];
    order.push_back(p.state);
  }
  EXPECT_EQ(clicks, pressed);
  // Level endings reset the panel (a broadcast of Skinny) before Completed; only compare the presses.
  ASSERT_GE(broadcast.size(), order.size());
  EXPECT_EQ(std::vector<CharacterState>(broadcast.begin(), broadcast.begin() + static_cast<long>(order.size())), order);
}

TEST_F(AutoplayBotPlay, ACoveredPanelGetsNoPress) {
  const auto play = Begin(level_, Bot(0));
  ASSERT_NE(play->run, nullptr);
  bool racing = false;
  const engine::ScopedSubscription race = LevelBehaviour::RaceStarted.Connect([&] { racing = true; });
  for (int i = 0; i < 600 && !racing; ++i) play->Frame();
  ASSERT_TRUE(racing);
  // A full-screen image over everything catches every pointer.
  auto& cover = play->world.CreateGameObject<engine::RectTransform>("Cover");
  auto& canvas = cover.AddComponent<engine::Canvas>();
  canvas.SetSortingOrder(1000);
  auto& veil = play->world.CreateGameObject<engine::RectTransform>("Veil");
  auto& rect = static_cast<engine::RectTransform&>(veil.transform());
  rect.SetParent(&cover.transform(), false);
  rect.SetAnchorMin({0, 0});
  rect.SetAnchorMax({1, 1});
  rect.SetSizeDelta({0, 0});
  veil.AddComponent<engine::Image>();
  for (int i = 0; i < 120 * 60 && !play->run->Done(); ++i) play->Frame();
  EXPECT_GT(play->run->bot()->decisions(), 0);
  EXPECT_TRUE(play->run->bot()->presses().empty());
}

// A punch wall pushes a runner in the wrong state back out (turned Skinny here after the bot pressed
// Fit, with no other area in sight): the area is ahead again and the bot decides once more,
// where one decision per area would leave the runner bouncing off it until the race is over.
TEST_F(AutoplayFixture, ARunnerSentBackByAnAreaGetsAnotherDecision) {
  const auto play = Begin("Orchard", Bot(0));
  ASSERT_NE(play->run, nullptr);
  auto* runner = play->world.FindObjectOfType<PlayerController>();
  ASSERT_NE(runner, nullptr);
  bool turned = false;
  int decisionsBefore = 0;
  while (!play->run->Done()) {
    play->Frame();
    const float z = runner->transform().position().z;
    if (!turned && z > 45.0f && z < 46.5f && runner->GetCurrentState() == CharacterState::Fit) {
      runner->ChangeState(CharacterState::Skinny);
      decisionsBefore = play->run->bot()->decisions();
      turned = true;
    }
  }
  ASSERT_TRUE(turned) << play->notes;
  const AutoplayResult& result = play->run->result();
  ASSERT_FALSE(result.player.failedAreas.empty()) << play->notes;
  EXPECT_EQ(result.player.failedAreas.front(), "Punch wall at 44");
  EXPECT_GT(play->run->bot()->decisions(), decisionsBefore);
  // Failed once, then passed (it may lose the race for the time lost).
  EXPECT_EQ(result.player.failedAreas.size(), 1u) << play->notes;
  EXPECT_EQ(result.player.areasPassed, 3) << play->notes;  // the grind rail, the wall, the crowd
}

// The runner reaches the elevator in another state than it demands (turned Fat after the bot
// pressed Skinny): held there, it gets the elevator's state from the bot after the reaction time
// and is lifted, instead of standing until the opponent has won.
TEST_F(AutoplayFixture, ARunnerHeldOnAnElevatorGetsItsState) {
  const auto play = Begin("Dockyard", Bot(0));
  ASSERT_NE(play->run, nullptr);
  auto* runner = play->world.FindObjectOfType<PlayerController>();
  ASSERT_NE(runner, nullptr);
  bool turned = false, held = false;
  while (!play->run->Done()) {
    play->Frame();
    const float z = runner->transform().position().z;
    if (!turned && z > 44.5f && z < 46.5f && runner->GetCurrentState() == CharacterState::Skinny) {
      runner->ChangeState(CharacterState::Fat);
      turned = true;
    }
    held = held || runner->_isOnElevator;
  }
  ASSERT_TRUE(turned) << play->notes;
  EXPECT_TRUE(held) << play->notes;
  EXPECT_TRUE(play->run->result().won) << play->notes;
}

// A runner and areas placed by hand: which one the bot sees ahead.
class AutoplayBotSight : public testing_support::WorldFixture {
 protected:
  class Area : public CharacterStateCollision {};

  PlayerController& Runner(engine::Vector3 at) {
    auto& object = world().CreateGameObject("Runner");
    object.transform().SetPosition(at);
    auto& mover = object.AddComponent<engine::CharacterController>();
    mover.SetRadius(0.4f);
    mover.SetHeight(1.8f);
    mover.SetCenter({0, 0.9f, 0});
    return object.AddComponent<PlayerController>();
  }
  Area& MakeArea(const char* name, engine::Vector3 at, engine::Vector3 size, CharacterState needs) {
    auto& object = world().CreateGameObject(name);
    object.transform().SetPosition(at);
    auto& box = object.AddComponent<engine::BoxCollider>();
    box.SetIsTrigger(true);
    box.SetSize(size);
    auto& area = object.AddComponent<Area>();
    area._needCharacterState = needs;
    return area;
  }
};

TEST_F(AutoplayBotSight, TheNearestAreaStartingAheadInTheRunnersLane) {
  PlayerController& runner = Runner({0, 0, 0});
  MakeArea("Behind", {0, 1, -6}, {2, 2, 4}, CharacterState::Fat);
  MakeArea("Other lane", {3, 1, 4}, {2, 2, 2}, CharacterState::Fat);
  Area& near = MakeArea("Near", {0, 1, 6}, {2, 2, 2}, CharacterState::Fit);
  Area& far = MakeArea("Far", {0, 1, 14}, {2, 2, 2}, CharacterState::Skinny);
  RunFrames(2);

  const struct {
    float lookAhead;
    const CharacterStateCollision* expected;
  } cases[] = {{3.0f, nullptr}, {5.0f, &near}, {40.0f, &near}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lookAhead);
    EXPECT_EQ(AutoplayBot::NextAreaAhead(runner, c.lookAhead), c.expected);
  }
  EXPECT_FALSE(AutoplayBot::InsideArea(runner));

  // Inside the near one: it is no longer ahead, the far one is.
  runner.transform().SetPosition({0, 0, 6});
  RunFrames(2);
  EXPECT_TRUE(AutoplayBot::InsideArea(runner));
  EXPECT_EQ(AutoplayBot::NextAreaAhead(runner, 40.0f), &far);
}

}  // namespace
