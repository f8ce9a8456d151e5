// The screen tutorials: the tap tutorial's pulsing hand and the first touch, the drag
// tutorial's sweeps and the drag that ends them, and the controller that plays one at a time.

#include <gtest/gtest.h>

#include <string>

#include "platform/tween/tween_module.h"
#include "tests/support/expect_near.h"
#include "tests/track/controls_fixture.h"
#include "track/drag_tutorial.h"
#include "track/tap_tutorial.h"
#include "track/tutorial_controller.h"

namespace controls_test {
namespace {

using testing_support::ExpectNear;

// A scale other than 1 exposes a hand that is pulsed from, or put back to, plain unit size.
constexpr Vector3 kInitialScale{2, 2, 2};
constexpr Vector2 kTouch{540, 1200};

class ScreenTutorialTest : public ControlsFixture {
 protected:
  ScreenTutorialTest() {
    SetDpi(2000);  // drags begin beyond 10 pixels
    MakeInput();
    // The tutorials are added first and given their hand, caption and scale afterwards, so the
    // batch stays in scope until the constructor ends and spans all of that wiring.
    engine::AwakeBatch batch(world());
    tap = &MakeTutorial<TapTutorial>("TapTutorial");
    tap->_initialScale = kInitialScale;
    drag = &MakeTutorial<DragTutorial>("DragTutorial");
    controller = &world().CreateGameObject("Tutorials").AddComponent<TutorialController>();
    controller->_tutorialDictionary.Add(TutorialType::Tap, tap);
    controller->_tutorialDictionary.Add(TutorialType::Drag, drag);
  }

  // A hidden tutorial screen with a caption and a hand that catch no touches.
  template <class T>
  T& MakeTutorial(const std::string& name) {
    engine::RectTransform& screen = MakeRect(canvas().transform(), name, {0, 0}, kScreen);
    auto& tutorial = screen.gameObject().AddComponent<T>();
    engine::RectTransform& hand = MakeRect(screen, "Hand", {0, 400}, {200, 200});  // sweeps from x = 0
    tutorial.HandImage = &hand;
    engine::Text& caption = MakeRect(screen, "Caption", {0, 1500}, {1080, 200}).gameObject().AddComponent<engine::Text>();
    caption.SetRaycastTarget(false);
    caption.SetText("Authored");
    tutorial.Text = &caption;
    // Hidden at the end of the set-up, so a screen found active in a test was opened by Play.
    screen.gameObject().SetActive(false);
    return tutorial;
  }

  // The counter is captured by reference and must outlive the tutorial's callback. Counting,
  // instead of setting a flag, lets a test notice a completion that runs twice. Speed comes before
  // text here, the reverse of the controller's own order.
  void Play(TutorialType type, int& completions, float speed = 1, std::string text = "") {
    controller->Play(type, [&completions] { ++completions; }, std::move(text), speed);
  }
  engine::RectTransform& Hand(const TutorialBase& t) const { return *t.HandImage.Get(); }
  float HandX(const TutorialBase& t) const { return Hand(t).anchoredPosition().x; }

  TapTutorial* tap = nullptr;
  DragTutorial* drag = nullptr;
  TutorialController* controller = nullptr;
};

// One pulse lasts 0.8 seconds: 0.4 to shrink from 2 to 2 * 0.6 = 1.2, and 0.4 to grow back. The
// further 0.2 seconds put the touch in the middle of the next pulse, so finding the initial scale
// afterwards proves that finishing resets the hand.
TEST_F(ScreenTutorialTest, TheHandPulsesOnRealTimeUntilTheFirstTouch) {
  int completions = 0;
  Play(TutorialType::Tap, completions, 1, "Tap to start");
  EXPECT_TRUE(tap->gameObject().activeSelf());
  EXPECT_EQ(tap->Text->text(), "Tap to start");
  ExpectNear(Hand(*tap).localScale(), kInitialScale);

  SetTimeScale(0);  // the level waits; the hand does not
  RunSeconds(0.4);
  ExpectNear(Hand(*tap).localScale(), kInitialScale * 0.6f, 1e-3f);
  RunSeconds(0.4);
  ExpectNear(Hand(*tap).localScale(), kInitialScale, 1e-3f);
  RunSeconds(0.2);
  EXPECT_EQ(completions, 0);

  Tap(kTouch);
  RunFrames(2);
  EXPECT_EQ(completions, 1);
  EXPECT_FALSE(tap->gameObject().activeSelf());
  ExpectNear(Hand(*tap).localScale(), kInitialScale);
  // With no active tutorial left, the controller is free to accept another Play.
  EXPECT_EQ(controller->activeTutorial(), nullptr);

  Tap(kTouch);
  RunFrames(2);
  EXPECT_EQ(completions, 1) << "one touch, one completion";
}

TEST_F(ScreenTutorialTest, TheNextLevelsTutorialStartsFromTheInitialScaleAndKeepsItsCaption) {
  int completions = 0;
  Play(TutorialType::Tap, completions, 1, "Tap to start");
  // Stops the first run while the hand is still shrinking, so the next one would start too small
  // if the scale were not restored.
  RunSeconds(0.3);
  Tap(kTouch);
  RunFrames(2);
  ASSERT_EQ(completions, 1);

  Play(TutorialType::Tap, completions, 1, "");
  EXPECT_TRUE(tap->gameObject().activeSelf());
  ExpectNear(Hand(*tap).localScale(), kInitialScale);
  EXPECT_EQ(tap->Text->text(), "Tap to start") << "an empty text leaves the caption";
  Tap(kTouch);
  RunFrames(2);
  EXPECT_EQ(completions, 2);
}

// A multiplier of 2 halves the time to shrink, 0.4 / 2 = 0.2 seconds, and the hand must then be at
// the same 0.6 of its initial scale. The tutorial's own SpeedMultiplier stays at 1.
TEST_F(ScreenTutorialTest, TheSpeedMultiplierTimesOnlyTheHand) {
  int completions = 0;
  Play(TutorialType::Tap, completions, 2);
  EXPECT_FLOAT_EQ(tap->SpeedMultiplier, 1) << "the base always runs at the authored speed";
  RunSeconds(0.2);
  ExpectNear(Hand(*tap).localScale(), kInitialScale * 0.6f, 1e-3f);
}

// Each leg takes half a second and covers 120 units: right to 120, back to 0, left to -120 and
// back to 0. The last point, 2.5 seconds in, checks that the two-second cycle begins again to the
// right.
TEST_F(ScreenTutorialTest, TheDragHandSweepsRightAndBackThenLeftAndBack) {
  int completions = 0;
  Play(TutorialType::Drag, completions);
  // One frame passes between two sweeps, so later turning points drift by a frame's worth.
  struct Point {
    double after;
    float x;
  };
  double at = 0;
  for (const Point& p : {Point{0.5, 120}, Point{1.0, 0}, Point{1.5, -120}, Point{2.0, 0}, Point{2.5, 120}}) {
    // The points hold times since Play, so each pass runs for the difference alone; running
    // p.after in full would add the times up.
    RunSeconds(p.after - at);
    at = p.after;
    EXPECT_NEAR(HandX(*drag), p.x, 9.0f) << "at " << p.after << " s";
  }

  Tap(kTouch);
  RunFrames(2);
  EXPECT_EQ(completions, 0) << "a tap is not a drag";
}

TEST_F(ScreenTutorialTest, ADragFinishesTheDragTutorialAndTheHandStops) {
  int completions = 0;
  Play(TutorialType::Drag, completions);
  RunSeconds(0.3);
  // The 60 pixels are well beyond the 10 at which a drag begins, so this counts as a drag and not
  // as a tap.
  Drag(kTouch, kTouch + Vector2{60, 0}, 3);
  RunFrames(2);

  EXPECT_EQ(completions, 1);
  EXPECT_FALSE(drag->gameObject().activeSelf());
  EXPECT_FALSE(engine::Tweens(world()).HasTweens(&Hand(*drag))) << "no sweep after the end";
  const float x = HandX(*drag);
  // A full second is long enough for two legs, so a hand still sweeping on any tween would be
  // caught away from x.
  RunSeconds(1);
  EXPECT_FLOAT_EQ(HandX(*drag), x);
}

TEST_F(ScreenTutorialTest, ASecondPlayIsRefusedAndItsCompletionNeverRuns) {
  int first = 0, second = 0;
  Play(TutorialType::Tap, first);
  Play(TutorialType::Drag, second);
  EXPECT_EQ(log().Count(engine::LogType::Error, "There is a tutorial which is currently running!"), 1u);
  EXPECT_FALSE(drag->gameObject().activeSelf());

  // The tap ends the tutorial that was accepted. The drag after it would complete the refused one,
  // had it been queued or started behind the first, so second staying at 0 rules that out.
  Tap(kTouch);
  Drag(kTouch, kTouch + Vector2{60, 0}, 3);
  RunFrames(2);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 0);
}

// The passes depend on their order. The first takes the Drag entry out; the second puts it back
// and then destroys the tutorial, leaving an entry that leads to nothing. Both must be refused
// alike, with no active tutorial left behind.
TEST_F(ScreenTutorialTest, ATypeWithoutATutorialIsRefused) {
  for (const char* missing : {"no entry", "an entry whose tutorial is gone"}) {
    SCOPED_TRACE(missing);
    // Wrapped in a std::string because == on two const char* would compare addresses, not text.
    if (std::string(missing) == "no entry") {
      ASSERT_TRUE(controller->_tutorialDictionary.Remove(TutorialType::Drag));
    } else {
      controller->_tutorialDictionary.Add(TutorialType::Drag, drag);
      engine::Destroy(&drag->gameObject());
      RunFrames(1);
    }
    // Drops the error of the previous pass, so the count of one below belongs to this Play.
    log().Clear();
    int completions = 0;
    Play(TutorialType::Drag, completions);
    EXPECT_EQ(log().Count(engine::LogType::Error, "There is not a tutorial with type: type"), 1u);
    EXPECT_EQ(controller->activeTutorial(), nullptr);
  }
  int completions = 0;
  Play(TutorialType::Tap, completions);
  EXPECT_EQ(controller->activeTutorial(), tap) << "a refused type blocks nothing";
}

TEST_F(ScreenTutorialTest, StopActiveTutorialFinishesThePlayingOneOrWarns) {
  controller->StopActiveTutorial();
  EXPECT_EQ(log().Count(engine::LogType::Warning, "There is not an active tutorial!"), 1u);

  int completions = 0;
  Play(TutorialType::Tap, completions);
  // Stopping from code ends the tutorial just as the touch does: the completion runs once and the
  // screen is hidden.
  controller->StopActiveTutorial();
  RunFrames(2);
  EXPECT_EQ(completions, 1);
  EXPECT_FALSE(tap->gameObject().activeSelf());

  // The finished tutorial must not be stopped again; the second warning adds to the first, as the
  // log is not cleared in between.
  controller->StopActiveTutorial();
  EXPECT_EQ(log().Count(engine::LogType::Warning, "There is not an active tutorial!"), 2u);
}

}  // namespace
}  // namespace controls_test
