// The creative build's recording keys: swapping the runner models before the race, cycling the
// scenery, and the drawn cursor.

#include <gtest/gtest.h>

#if RUNNER_CREATIVE_TOOLS

#include <vector>

#include "platform/camera/virtual_camera.h"
#include "tests/track/controls_fixture.h"
#include "track/creative_controller.h"
#include "track/fake_cursor.h"

namespace controls_test {
namespace {

using engine::KeyCode;

// Wires a CreativeController to three cameras and two pieces of scenery, and counts how often
// CharTypeChanged is raised.
class CreativeControllerTest : public ControlsFixture {
 protected:
  CreativeControllerTest() {
    engine::AwakeBatch batch(world());
    auto& g = world().CreateGameObject("Creative");
    creative = &g.AddComponent<CreativeController>();
    for (const char* name : {"FollowCam", "EndingCam", "OtherCam"})
      cams.push_back(&world().CreateGameObject(name).AddComponent<engine::VirtualCamera>());
    creative->_followCam = cams[0];
    creative->_endingCam = cams[1];
    creative->_otherCam = cams[2];
    sea = &world().CreateGameObject("Sea");
    buildings = &world().CreateGameObject("Buildings");
    creative->_sea = sea;
    creative->_buildings = buildings;
  }

  CreativeController* creative = nullptr;
  std::vector<engine::VirtualCamera*> cams;
  engine::GameObject* sea = nullptr;
  engine::GameObject* buildings = nullptr;
  int swaps = 0;
  // The event is static and the handler captures this, so the subscription must end with the
  // fixture. Declared after swaps, it is destroyed before the counter it writes to.
  engine::ScopedSubscription swapped = CreativeController::CharTypeChanged.Connect([this] { ++swaps; });
};

TEST_F(CreativeControllerTest, F6SwapsTheModelsAndTheCamerasFollowThePlayerOne) {
  PlayerController& first = MakePlayer();
  PlayerController& second = MakePlayer();
  engine::GameObject& prop = world().CreateGameObject("NotARunner");
  prop.SetActive(false);  // an active one whose model has no player controller is never followed
  // One runner model starts on and the other off, so each F6 has a clear before and after.
  second.gameObject().SetActive(false);
  creative->_characterArr = {&first.gameObject(), &second.gameObject(), &prop};
  RunFrames(1);

  PressKey(KeyCode::F6);
  EXPECT_FALSE(first.gameObject().activeSelf());
  EXPECT_TRUE(second.gameObject().activeSelf());
  EXPECT_EQ(cams[0]->follow(), &second.transform());
  EXPECT_EQ(cams[1]->follow(), &second.transform());
  EXPECT_EQ(cams[1]->lookAt(), &second.transform());
  EXPECT_EQ(cams[2]->follow(), &second.transform());
  // This camera follows without aiming: its look-at target stays unset, unlike that of the ending
  // camera.
  EXPECT_EQ(cams[2]->lookAt(), nullptr);
  EXPECT_EQ(swaps, 1);

  PressKey(KeyCode::F6);
  EXPECT_TRUE(first.gameObject().activeSelf());
  EXPECT_EQ(cams[0]->follow(), &first.transform());
  EXPECT_EQ(swaps, 2);

  // From here on F6 is ignored: the press below changes neither the models nor the count.
  LevelBehaviour::RaceStarted.Invoke();
  PressKey(KeyCode::F6);
  EXPECT_TRUE(first.gameObject().activeSelf()) << "no swap once the race runs";
  EXPECT_EQ(swaps, 2);
  EXPECT_TRUE(creative->_isRaceStarted);
}

TEST_F(CreativeControllerTest, F7CyclesSeaBuildingsAndNeither) {
  struct Step {
    bool sea, buildings;
  };
  RunFrames(1);
  // Three presses make a full cycle; the fourth shows that it starts over with the sea.
  for (const Step& s : {Step{true, false}, Step{false, true}, Step{false, false}, Step{true, false}}) {
    PressKey(KeyCode::F7);
    EXPECT_EQ(sea->activeSelf(), s.sea);
    EXPECT_EQ(buildings->activeSelf(), s.buildings);
  }
  // The counter goes round with the cycle instead of adding up the presses: after four presses of
  // a cycle of three it reads 1.
  EXPECT_EQ(creative->_f5Count, 1);
}

class FakeCursorTest : public ControlsFixture {
 protected:
  // The images and currentCursor are set while the batch is still open, so that they are in place
  // when the cursor wakes at its close.
  FakeCursor& MakeCursor(int current) {
    engine::AwakeBatch batch(world());
    engine::RectTransform& rt = MakeRect(canvas().transform(), "FakeCursor", {0, 0}, {64, 64});
    auto& cursor = rt.gameObject().AddComponent<FakeCursor>();
    for (int i = 0; i < 3; ++i) {
      engine::RectTransform& image = MakeRect(rt, "Cursor" + std::to_string(i), {0, 0}, {64, 64});
      images.push_back(&image.gameObject());
      cursor._cursors.emplace_back(&image.gameObject());
    }
    cursor.currentCursor = current;
    return cursor;
  }
  // Which cursor images show.
  std::vector<bool> Shown() const {
    std::vector<bool> out;
    for (const engine::GameObject* g : images) out.push_back(g->activeSelf());
    return out;
  }

  // Kept apart from the cursor's own list, so that Shown reads the objects themselves and not what
  // the cursor believes about them.
  std::vector<engine::GameObject*> images;
};

TEST_F(FakeCursorTest, EnabledItHidesTheSystemCursorAndShowsTheCurrentImage) {
  FakeCursor& cursor = MakeCursor(1);
  // No frame has run since the cursor was made: enabling it is enough to hide the system cursor
  // and pick the image.
  EXPECT_FALSE(SystemCursor::visible());
  EXPECT_EQ(Shown(), (std::vector<bool>{false, true, false}));
  EXPECT_TRUE(cursor._enabled);

  cursor.SetEnabled(false);
  // Disabling has to give the system cursor back, or there would be no pointer on the screen at
  // all.
  EXPECT_TRUE(SystemCursor::visible());
}

TEST_F(FakeCursorTest, KAndLStepThroughTheImagesAndWrap) {
  struct Press {
    KeyCode key;
    int current;
  };
  FakeCursor& cursor = MakeCursor(0);
  RunFrames(1);
  // K steps back and L forward through three images. From 0, K wraps to 2 and goes on to 1; L then
  // goes to 2 and wraps to 0, so both ends are crossed.
  for (const Press& p : {Press{KeyCode::K, 2}, Press{KeyCode::K, 1}, Press{KeyCode::L, 2}, Press{KeyCode::L, 0}}) {
    PressKey(p.key);
    EXPECT_EQ(cursor.currentCursor, p.current);
    std::vector<bool> expected(3, false);
    expected[static_cast<std::size_t>(p.current)] = true;
    EXPECT_EQ(Shown(), expected);
  }
}

TEST_F(FakeCursorTest, SpaceSwitchesBetweenTheImageAndTheSystemCursor) {
  FakeCursor& cursor = MakeCursor(2);
  RunFrames(1);
  // Space flips the cursor's own _enabled and leaves the component running. That is why the second
  // press below is still heard.
  PressKey(KeyCode::Space);
  EXPECT_TRUE(SystemCursor::visible());
  EXPECT_EQ(Shown(), (std::vector<bool>{false, false, false}));
  EXPECT_FALSE(cursor._enabled);

  PressKey(KeyCode::Space);
  EXPECT_FALSE(SystemCursor::visible());
  // The chosen index outlives the hiding: image 2 comes back, not the first one.
  EXPECT_EQ(Shown(), (std::vector<bool>{false, false, true}));
  EXPECT_TRUE(cursor._enabled);
}

TEST_F(FakeCursorTest, FollowsTheMouse) {
  FakeCursor& cursor = MakeCursor(0);
  // A point away from the (0, 0) the cursor was laid out at, so a cursor that stayed put would
  // fail. The mouse pixels are taken over unchanged as its position.
  SystemCursor::SetPosition({300, 700});
  RunFrames(1);
  const Vector3 at = cursor.transform().position();
  EXPECT_FLOAT_EQ(at.x, 300);
  EXPECT_FLOAT_EQ(at.y, 700);
}

}  // namespace
}  // namespace controls_test

#endif  // RUNNER_CREATIVE_TOOLS
