// The touch catcher: presses and releases, the drag threshold and its keyed routine, the three
// ways of reading a drag, the inactive gate, and Toggle's replay of a drag in progress.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/coroutine_controller.h"
#include "platform/camera/camera.h"
#include "tests/support/expect_near.h"
#include "tests/track/controls_fixture.h"

namespace controls_test {
namespace {

using TovanCoroutine::CoroutineController;
using testing_support::ExpectNear;

// At 2000 dpi a drag must go more than 10 pixels before it counts.
constexpr float kDpi = 2000;
// Off the middle of the screen, which is (540, 960), so a direction measured from the press cannot
// be mistaken for one measured from the middle.
constexpr Vector2 kPress{500, 600};

// Down, Move and Up each queue one pointer event and run one frame, so the event has been handled
// when they return and the journal can be checked straight away.
class InputControllerTest : public ControlsFixture {
 protected:
  // The dpi is set before the catcher exists and its first frame runs, so the threshold is 2000 *
  // 0.005 = 10 pixels from the start.
  InputController& Make(InputType type) {
    SetDpi(kDpi);
    InputController& input = MakeInput(type);
    RunFrames(1);
    return input;
  }
  void Down(Vector2 at) {
    input().QueuePointerDown(at);
    RunFrames(1);
  }
  void Move(Vector2 at) {
    input().QueuePointerMove(at);
    RunFrames(1);
  }
  void Up(Vector2 at) {
    input().QueuePointerUp(at);
    RunFrames(1);
  }

  // Subscribes when the test object is built, before Make, and so misses no event of the catcher.
  InputJournal journal;
};

TEST_F(InputControllerTest, PressAndReleaseAreRaisedWithThePressPosition) {
  Make(InputType::LocalJoystick);
  Down(kPress);
  EXPECT_TRUE(InputController::IsPressed);
  Up(kPress);

  EXPECT_FALSE(InputController::IsPressed);
  ASSERT_EQ(journal.pointerDown.size(), 1u);
  ExpectNear(journal.pointerDown[0], kPress);
  // PointerDown and PointerUp each come before the Pressed that goes with them.
  EXPECT_EQ(journal.order, (std::vector<std::string>{"PointerDown", "Pressed", "PointerUp", "Pressed"}));
  EXPECT_EQ(journal.pressed, (std::vector<bool>{true, false}));
}

TEST_F(InputControllerTest, LocalJoystickWaitsForTheThresholdAndBeginsAtThePressPosition) {
  InputController& input = Make(InputType::LocalJoystick);
  EXPECT_FLOAT_EQ(InputController::ThresholdPixels(), 10.0f);
  Down(kPress);
  Move(kPress + Vector2{6, 8});  // exactly 10 pixels away: not beyond
  // The pointer rests for three frames while the routine waits: time alone does not begin a drag.
  RunFrames(3);

  EXPECT_TRUE(journal.dragBegin.empty());
  EXPECT_TRUE(journal.dragging.empty());
  EXPECT_TRUE(journal.worldDirections.empty());
  EXPECT_TRUE(CoroutineController::IsCoroutineRunning(InputController::WaitJoystickCoroutineKey));
  EXPECT_TRUE(input.Idle());

  const Vector2 far = kPress + Vector2{30, 40};
  Move(far);
  RunFrames(2);  // the routine sees the threshold passed and ends
  // The drag begins late but reports where the finger went down, not where it passed the
  // threshold.
  ASSERT_EQ(journal.dragBegin.size(), 1u);
  ExpectNear(journal.dragBegin[0], Vector3{kPress.x, kPress.y, 0});
  // One event for one move: the frames in which the pointer rests add none.
  ASSERT_EQ(journal.dragging.size(), 1u);
  ExpectNear(journal.dragging[0], far);
  // Measured from the press: far lies 30 to the right and 40 up, 50 pixels away.
  ExpectNear(journal.screenDirections[0], Vector3{30, 40, 0});
  EXPECT_FALSE(input.Idle());
  EXPECT_FALSE(CoroutineController::IsCoroutineRunning(InputController::WaitJoystickCoroutineKey));

  Move(kPress + Vector2{1, 1});  // back inside the threshold: the drag goes on
  EXPECT_EQ(journal.dragging.size(), 2u);

  Up(kPress);
  EXPECT_EQ(journal.dragEnd, 1);
  EXPECT_TRUE(input.Idle());
  EXPECT_EQ(journal.dragBegin.size(), 1u);
}

TEST_F(InputControllerTest, AReleaseBeforeTheThresholdStopsTheWaitAndBeginsNoDrag) {
  Make(InputType::LocalJoystick);
  Down(kPress);
  // 3 of the 10 pixels, so the routine is still waiting when the release comes.
  Move(kPress + Vector2{3, 0});
  ASSERT_TRUE(CoroutineController::IsCoroutineRunning(InputController::WaitJoystickCoroutineKey));
  // The release has to stop the routine; one left running would go on waiting with no finger on
  // the screen.
  Up(kPress + Vector2{3, 0});
  RunFrames(3);

  EXPECT_FALSE(CoroutineController::IsCoroutineRunning(InputController::WaitJoystickCoroutineKey));
  EXPECT_TRUE(journal.dragBegin.empty());
  EXPECT_EQ(journal.pointerUp, 1);
}

TEST_F(InputControllerTest, ScreenSpaceReadsFromTheMiddleTurnedByTheCameraYaw) {
  engine::GameObject& cam = world().CreateGameObject("MainCamera");
  // The tag is what makes this the main camera, which MainCamera() is expected to return below.
  cam.SetTag(engine::Camera::kMainCameraTag);
  cam.AddComponent<engine::Camera>();
  cam.transform().SetEulerAngles({20, 90, 0});  // only the yaw counts
  InputController& input = Make(InputType::ScreenSpace);

  Down(kPress);
  Move(kPress + Vector2{1, 0});  // no threshold in this mode
  // From the middle (540, 960) to (501, 600) d is (-39, -360). The yaw of 90 degrees turns it into
  // (-360, 0, 39) in the world; the pitch of 20 plays no part.
  const Vector2 d = kPress + Vector2{1, 0} - kScreen * 0.5f;
  ASSERT_EQ(journal.screenDirections.size(), 1u);
  ExpectNear(journal.screenDirections[0], Vector3{d.x, d.y, 0});
  // (d.x, 0, d.y) a quarter turn about up: x goes to -z, z to x.
  ExpectNear(journal.worldDirections[0], Vector3{d.y, 0, -d.x}, 1e-2f);
  EXPECT_EQ(input.MainCamera(), cam.GetComponent<engine::Camera>());
  EXPECT_TRUE(journal.scaled.empty());
}

TEST_F(InputControllerTest, ScaledScreenSpaceRaisesOnlyTheScreenFraction) {
  Make(InputType::ScaledScreenSpace);
  Down(kPress);
  // As a fraction of the screen: 270 / 1080 and 480 / 1920 are both 0.25.
  Move({270, 480});
  RunFrames(2);

  ASSERT_EQ(journal.scaled.size(), 1u);
  ExpectNear(journal.scaled[0], Vector3{0.25f, 0.25f, 0});
  EXPECT_TRUE(journal.dragging.empty());
  EXPECT_TRUE(journal.worldDirections.empty());
}

TEST_F(InputControllerTest, CalculateInputDirectionByType) {
  struct Case {
    InputType type;
    Vector2 expected;
  };
  InputController& input = Make(InputType::LocalJoystick);
  engine::PointerEventData e;
  e.position = {810, 480};
  e.pressPosition = {800, 500};
  // From the press: 810 - 800 and 480 - 500. From the middle: 810 - 540 and 480 - 960. As
  // fractions: 810 / 1080 and 480 / 1920. A value outside the enum, here 9, gives the raw
  // position.
  for (const Case& c : {Case{InputType::LocalJoystick, {10, -20}}, Case{InputType::ScreenSpace, {270, -480}},
                        Case{InputType::ScaledScreenSpace, {0.75f, 0.25f}},
                        Case{static_cast<InputType>(9), {810, 480}}}) {
    // The type can change on a live catcher, as the calculation reads it at each call.
    input.InputType = c.type;
    ExpectNear(input.CalculateInputDirection(e), c.expected);
  }
}

TEST_F(InputControllerTest, WhileInactiveOnlyIsPressedAndPressedGoOn) {
  InputController& input = Make(InputType::LocalJoystick);
  input._active = false;
  Down(kPress);
  EXPECT_TRUE(InputController::IsPressed);
  // Well past the threshold of 10 pixels, so it is the gate that keeps the drag events back and
  // not the distance.
  Move(kPress + Vector2{50, 0});
  Move(kPress + Vector2{80, 0});
  RunFrames(2);
  Up(kPress + Vector2{80, 0});

  EXPECT_FALSE(InputController::IsPressed);
  EXPECT_EQ(journal.order, (std::vector<std::string>{"Pressed", "Pressed"}));
}

TEST_F(InputControllerTest, ToggleOnWhilePressedReplaysTheDragAndBeginsItAgain) {
  InputController& input = Make(InputType::LocalJoystick);
  Down(kPress);
  const Vector2 far = kPress + Vector2{40, 0};
  Move(far);
  RunFrames(2);
  ASSERT_EQ(journal.dragBegin.size(), 1u);

  // Switching off in the middle of a press raises no release, so IsPressed stays on; switching on
  // again relies on that to know there is a drag to replay.
  input.Toggle(false);
  EXPECT_FALSE(input._raycastCatcher->gameObject().activeSelf());
  EXPECT_TRUE(InputController::IsPressed) << "the release never came";
  journal.order.clear();

  input.Toggle(true);
  EXPECT_TRUE(input._raycastCatcher->gameObject().activeSelf());
  // No frame has run since Toggle, so the replay happens inside the call. It has no DragBegin;
  // that comes with the next real move.
  EXPECT_EQ(journal.order, (std::vector<std::string>{"Dragging", "DragInProgress"})) << "the last step replayed";
  ExpectNear(journal.dragging.back(), far);

  journal.order.clear();
  Move(far + Vector2{10, 0});
  EXPECT_EQ(journal.order, (std::vector<std::string>{"DragBegin", "Dragging", "DragInProgress"}));
  // The second beginning still reports the original press, since the finger was not lifted in
  // between.
  ExpectNear(journal.dragBegin.back(), Vector3{kPress.x, kPress.y, 0});
}

TEST_F(InputControllerTest, ResetReleasesAndSwitchesOff) {
  InputController& input = Make(InputType::LocalJoystick);
  Down(kPress);
  // Below the threshold, so that the routine is still running and Reset has one to stop.
  Move(kPress + Vector2{2, 0});
  ASSERT_TRUE(CoroutineController::IsCoroutineRunning(InputController::WaitJoystickCoroutineKey));

  input.Reset();

  EXPECT_FALSE(InputController::IsPressed);
  // Unlike Toggle(false), Reset raises the release, so handlers are not left believing the finger
  // is down. All of this is checked without running a frame.
  EXPECT_EQ(journal.pressed, (std::vector<bool>{true, false}));
  EXPECT_FALSE(input.active());
  EXPECT_FALSE(input._raycastCatcher->gameObject().activeSelf());
  EXPECT_FALSE(CoroutineController::IsCoroutineRunning(InputController::WaitJoystickCoroutineKey));
}

}  // namespace
}  // namespace controls_test
