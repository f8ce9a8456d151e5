// The body-state panel and the body-state bar: every press goes out and the runner follows it,
// the pressed button is marked, the panel hides and resets at the end of a level, and the bar
// tweens to the state's fill.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/core/world.h"
#include "tests/track/controls_fixture.h"
#include "track/ui_skinny_fat_bar.h"

namespace controls_test {
namespace {

// Plays the panel and the bar in a running world by clicking, pressing keys and advancing time,
// then reads back the broadcasts, sprites, runner state and fill. The panel fixture builds the
// input and the panel and runs a frame before a test body starts, while its listener on the static
// CharacterStateChanged event collects the states in order, so a test can compare the whole
// sequence. The bar tests make their bar on demand and run a frame before using it, since the bar
// takes its starting fill and becomes the instance only then.
class TransformPanelTest : public ControlsFixture {
 protected:
  TransformPanelTest() {
    MakeInput();
    panel = MakePanel();
    RunFrames(1);
  }

  Panel panel;
  std::vector<CharacterState> broadcast;
  // Connected before the constructor body runs, so a broadcast made while the panel is being set
  // up would be recorded too. It is declared after broadcast and therefore destroyed first, which
  // keeps the callback from writing into a dead vector.
  engine::ScopedSubscription listen = TransformPanelBehaviour::CharacterStateChanged.Connect(
      [this](CharacterState s) { broadcast.push_back(s); });
};

TEST_F(TransformPanelTest, EveryPressIsBroadcastAndTheRunnerChangesOnlyOnce) {
  PlayerController& runner = MakePlayer(CharacterState::Skinny);
  int changes = 0;
  const engine::ScopedSubscription counted = runner.StateChanged.Connect([&](CharacterState) { ++changes; });
  RunFrames(1);

  // The second press asks for the state the runner already has: the event goes out again, giving
  // {Fit, Fit}, but Skinny to Fit is the one change counted.
  ASSERT_TRUE(Click(panel.button(CharacterState::Fit)));
  ASSERT_TRUE(Click(panel.button(CharacterState::Fit)));

  EXPECT_EQ(broadcast, (std::vector<CharacterState>{CharacterState::Fit, CharacterState::Fit}));
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(runner.GetCurrentState(), CharacterState::Fit);
}

TEST_F(TransformPanelTest, ThePressedButtonTurnsGreenAndTheOthersBlue) {
  // The presses follow one another with no reset between them, so from the second on the loop also
  // proves that the previously pressed button goes back to blue.
  for (CharacterState pressed : kStates) {
    ASSERT_TRUE(Click(panel.button(pressed)));
    for (CharacterState s : kStates)
      EXPECT_EQ(panel.image(s).sprite(), s == pressed ? "ButtonGreen" : "ButtonBlue")
          << ToString(s) << " after pressing " << ToString(pressed);
  }
}

TEST_F(TransformPanelTest, ResetHidesTheButtonsAndOnlyAFullResetTurnsTheRunnerSkinny) {
  struct Case {
    bool onlyHideButton;
    std::vector<CharacterState> broadcast;
    CharacterState runnerAfter;
  };
  for (const Case& c : {Case{false, {CharacterState::Skinny}, CharacterState::Skinny},
                        Case{true, {}, CharacterState::Fat}}) {
    SCOPED_TRACE(c.onlyHideButton ? "only hide" : "full reset");
    PlayerController& runner = MakePlayer(CharacterState::Fat);
    RunFrames(1);
    panel.panel->ShowContent();
    // The Fit press that ends the first case is still recorded. Without this line the hide-only
    // case would compare {Skinny, Fit} with its empty list.
    broadcast.clear();

    panel.panel->ResetTransformPanel(c.onlyHideButton);

    EXPECT_FALSE(panel.group->activeSelf());
    EXPECT_EQ(broadcast, c.broadcast);
    EXPECT_EQ(runner.GetCurrentState(), c.runnerAfter);
    EXPECT_FALSE(Click(panel.button(CharacterState::Fit))) << "a hidden button takes no press";

    panel.panel->ShowContent();
    EXPECT_TRUE(panel.group->activeSelf());
    EXPECT_TRUE(Click(panel.button(CharacterState::Fit)));
    // This runner goes, and a frame passes, before the next case makes its own, so the second case
    // starts from a fresh Fat runner.
    engine::Destroy(&runner.gameObject());
    RunFrames(1);
  }
}

TEST_F(TransformPanelTest, TheButtonsAreWiredOnceAndOnlyWhileThePanelIsEnabled) {
  panel.panel->SetEnabled(false);
  // Click succeeds because the button itself is still enabled; what is missing is the panel's
  // handler behind it.
  EXPECT_TRUE(Click(panel.button(CharacterState::Fat)));
  EXPECT_TRUE(broadcast.empty()) << "a disabled panel's buttons broadcast nothing";

  // The panel was already enabled once by the fixture. Wiring again without dropping the first
  // handler would record {Fat, Fat} for one press.
  panel.panel->SetEnabled(true);
  ASSERT_TRUE(Click(panel.button(CharacterState::Fat)));
  EXPECT_EQ(broadcast, std::vector<CharacterState>{CharacterState::Fat}) << "enabled twice, wired once";
}

TEST_F(TransformPanelTest, AButtonFieldTakesPrecedenceOverTheButtonBesideTheImage) {
  engine::Button& other = MakeImage(canvas().transform(), "OtherFit", {0, 1000}, {200, 200})
                              .gameObject()
                              .AddComponent<engine::Button>();
  // The field is set while the panel is off, so that enabling it again is what picks up the new
  // button.
  panel.panel->SetEnabled(false);
  panel.panel->_fitButton = &other;
  panel.panel->SetEnabled(true);

  EXPECT_EQ(panel.panel->ButtonOf(CharacterState::Fit), &other);
  ASSERT_TRUE(Click(other));
  // The button beside the image still takes the press but is no longer wired, so two clicks leave
  // one Fit in the list.
  ASSERT_TRUE(Click(panel.button(CharacterState::Fit)));
  EXPECT_EQ(broadcast, std::vector<CharacterState>{CharacterState::Fit});
}

#if RUNNER_CREATIVE_TOOLS
TEST_F(TransformPanelTest, F5SwitchesBetweenTheWhiteAndTheNormalArt) {
  std::vector<engine::GameObject*> white, normal;
  for (const char* name : {"SkinnyWhite", "FitWhite", "FatWhite"})
    white.push_back(&world().CreateGameObject(name));
  for (const char* name : {"SkinnyRender", "FitRender", "FatRender"})
    normal.push_back(&world().CreateGameObject(name));
  for (engine::GameObject* g : white) g->SetActive(false);
  TransformPanelBehaviour& p = *panel.panel;
  p._skinnyWhite = white[0];
  p._fitWhite = white[1];
  p._fatWhite = white[2];
  p._skinnyRender = normal[0];
  p._fitRender = normal[1];
  p._fatRender = normal[2];

  // Three presses show that the key toggles: white, normal, then white again.
  for (bool whiteShown : {true, false, true}) {
    PressKey(engine::KeyCode::F5);
    EXPECT_EQ(p._isWhiteSprite, whiteShown);
    for (std::size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(white[i]->activeSelf(), whiteShown);
      EXPECT_EQ(normal[i]->activeSelf(), !whiteShown);
    }
  }
}
#endif

class SkinnyFatBarTest : public ControlsFixture {
 protected:
  UISkinnyFatBar& MakeBar() {
    // The batch stays open until the return, so it covers both adding the bar and handing it its
    // image. The fill starts at 0.8, which no state uses, so the 0.1 read after a frame must come
    // from the bar.
    engine::AwakeBatch batch(world());
    engine::Image& fill = MakeImage(canvas().transform(), "BarFill", {0, 1800}, {400, 40});
    fill.SetFillMethod(engine::FillMethod::Horizontal);
    fill.SetFillAmount(0.8f);
    auto& bar = fill.gameObject().AddComponent<UISkinnyFatBar>();
    bar._imgFill = &fill;
    return bar;
  }
};

TEST_F(SkinnyFatBarTest, StartsAtTheDefaultFillAndIsTheInstanceOnlyWhileItLives) {
  EXPECT_EQ(UISkinnyFatBar::Instance(), nullptr);
  UISkinnyFatBar& bar = MakeBar();
  EXPECT_EQ(UISkinnyFatBar::Instance(), nullptr) << "the instance is set when the bar starts";
  RunFrames(1);
  EXPECT_EQ(UISkinnyFatBar::Instance(), &bar);
  EXPECT_FLOAT_EQ(bar._imgFill->fillAmount(), 0.1f);

  engine::Destroy(&bar.gameObject());
  RunFrames(1);
  EXPECT_EQ(UISkinnyFatBar::Instance(), nullptr);
}

TEST_F(SkinnyFatBarTest, TweensToTheStateFillOverOneSecond) {
  struct Case {
    CharacterState state;
    float fill;
  };
  UISkinnyFatBar& bar = MakeBar();
  RunFrames(1);
  // The cases run on one bar, each starting where the last ended: 0.1 to 1, 1 to 0.5, 0.5 to 0.1,
  // 0.1 to 0. The cast 7 is none of the three states and empties the bar.
  for (const Case& c : {Case{CharacterState::Fat, 1.0f}, Case{CharacterState::Fit, 0.5f},
                        Case{CharacterState::Skinny, 0.1f}, Case{static_cast<CharacterState>(7), 0.0f}}) {
    SCOPED_TRACE(static_cast<int>(c.state));
    const float from = bar._imgFill->fillAmount();
    bar.SetBarByCharacterState(c.state);
    RunSeconds(0.5);
    // Even the shortest move, 0.1 to 0, has to be more than 0.01 away from both ends here, which
    // rules out a jump at either end of the second.
    EXPECT_GT(std::abs(bar._imgFill->fillAmount() - c.fill), 0.01f) << "not there halfway";
    EXPECT_GT(std::abs(bar._imgFill->fillAmount() - from), 0.01f) << "on the way halfway";
    // Brings the total to 1.05 seconds, just past the end of the tween.
    RunSeconds(0.55);
    EXPECT_FLOAT_EQ(bar._imgFill->fillAmount(), c.fill);
  }
}

TEST_F(SkinnyFatBarTest, ANewStateStopsTheRunningTween) {
  UISkinnyFatBar& bar = MakeBar();
  RunFrames(1);
  bar.SetBarByCharacterState(CharacterState::Fat);
  RunSeconds(0.5);
  bar.SetBarByCharacterState(CharacterState::Skinny);
  // Two seconds outlast both the half second left of the Fat tween and the full second of the new
  // one, so a tween that was still running would show in the final fill.
  RunSeconds(2);
  EXPECT_FLOAT_EQ(bar._imgFill->fillAmount(), 0.1f) << "the Fat tween would have ended at 1";
}

}  // namespace
}  // namespace controls_test
