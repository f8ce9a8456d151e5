// Virtual cameras: which one is live, how the main camera follows it and blends between shots,
// and the main camera's projection.

#include <gtest/gtest.h>

#include "platform/camera/camera.h"
#include "platform/camera/camera_brain.h"
#include "platform/camera/camera_template_types.h"
#include "platform/camera/virtual_camera.h"
#include "platform/device/screen.h"
#include "platform/resources/template.h"
#include "tests/support/expect_near.h"
#include "tests/support/world_fixture.h"

namespace {

using engine::CameraBrain;
using engine::Vector3;
using engine::VirtualCamera;
using testing_support::ExpectNear;

// Sets up a tagged main camera with a brain and lets virtual cameras compete for it by priority.
// Changing a priority or switching a camera on or off changes the live one at once, but the main
// camera moves when a frame runs, so the position checks come after RunFrames or RunSeconds. The
// first live camera is cut to, and later changes blend over the brain's blend time. Projection,
// refused settings and loading from a template are checked on the same setup.
class CameraTest : public testing_support::WorldFixture {
 protected:
  CameraTest() {
    auto& main = world().CreateGameObject("Main Camera");
    main.SetTag(engine::Camera::kMainCameraTag);
    camera = &main.AddComponent<engine::Camera>();
    brain = &main.AddComponent<CameraBrain>();
  }
  VirtualCamera& MakeCam(const char* name, int priority, Vector3 at) {
    auto& cam = world().CreateGameObject(name).AddComponent<VirtualCamera>();
    cam.SetPriority(priority);
    cam.transform().SetPosition(at);
    return cam;
  }
  // Both point to components of the Main Camera object, which has to stay alive for as long as a
  // test uses them.
  engine::Camera* camera;
  CameraBrain* brain;
};

TEST_F(CameraTest, HighestPriorityIsLiveAndTheLastRaisedWinsATie) {
  VirtualCamera& run = MakeCam("run", 10, {});
  VirtualCamera& obstacle = MakeCam("obstacle", 0, {});
  EXPECT_TRUE(run.IsLive());
  // From 0 to 100, past run's 10. The change is seen without running a frame.
  obstacle.SetPriority(100);
  EXPECT_TRUE(obstacle.IsLive());
  VirtualCamera& ending = MakeCam("ending", 100, {});  // equal, and raised later
  EXPECT_TRUE(ending.IsLive());
  obstacle.SetPriority(100);  // raised again: wins the tie now
  EXPECT_TRUE(obstacle.IsLive());
  obstacle.SetPriority(0);  // lowered: the others take over, lowering raises nothing
  EXPECT_TRUE(ending.IsLive());
  ending.SetEnabled(false);
  EXPECT_TRUE(run.IsLive());
  run.gameObject().SetActive(false);
  // Priority 0 does not switch a camera off: with the other two out, it is the live one.
  EXPECT_TRUE(obstacle.IsLive());
  obstacle.gameObject().SetActive(false);
  EXPECT_EQ(engine::LiveVirtualCamera(world()), nullptr);
}

TEST_F(CameraTest, ADestroyedCameraLeavesTheShotToTheOthers) {
  // A blend time of 0 makes a change of shot a cut, so one frame is enough to bring the main
  // camera to its new place.
  brain->SetDefaultBlend(0);
  VirtualCamera& run = MakeCam("run", 10, {});
  VirtualCamera* ending = &MakeCam("ending", 100, {0, 0, 5});
  RunFrames(1);
  EXPECT_TRUE(ending->IsLive());
  // Takes effect before the call returns, so ending must not be used after this line.
  world().DestroyImmediate(&ending->gameObject());
  EXPECT_TRUE(run.IsLive());
  // A camera made later, in a slot the destroyed one may have freed, joins the choice.
  VirtualCamera& later = MakeCam("later", 50, {0, 0, 9});
  // 50 beats the 10 of run, the one camera left from before.
  EXPECT_TRUE(later.IsLive());
  RunFrames(1);
  ExpectNear(camera->transform().position(), later.transform().position(), 1e-3f);
}

TEST_F(CameraTest, MainCameraFollowsAndLooksAtTheLiveCamerasTargets) {
  auto& runner = world().CreateGameObject("runner").transform();
  VirtualCamera& follow = MakeCam("follow", 10, {});
  follow.SetFollow(&runner);
  follow.SetLookAt(&runner);
  follow.SetFollowOffset({0, 4, -8});
  RunFrames(1);  // the first live camera is cut to
  ExpectNear(camera->transform().position(), {0, 4, -8});
  runner.SetPosition({0, 0, 50});
  RunFrames(1);
  // The offset is added to the target's position: 50 - 8 = 42 along z, and 4 up.
  ExpectNear(camera->transform().position(), {0, 4, 42});
  // From (0, 4, 42) to the runner at (0, 0, 50) is (0, -4, 8).
  ExpectNear(camera->transform().forward(), Vector3(0, -4, 8).normalized());
  EXPECT_NEAR(camera->transform().eulerAngles().y, 0, 1e-3);  // the yaw that input directions use
}

TEST_F(CameraTest, ChangingShotsBlendsOverTheBlendTime) {
  brain->SetDefaultBlend(1.0f);
  MakeCam("a", 10, {0, 0, 0});
  // Makes the first camera live before the second exists. Without this frame the second would be
  // the first shot and be cut to, with no blend to measure.
  RunFrames(1, 0.1);
  VirtualCamera& b = MakeCam("b", 20, {10, 0, 0});
  RunFrames(5, 0.1);  // half way; the ease is symmetric, so half way in time is half way in place
  EXPECT_TRUE(brain->IsBlending());
  // The new camera counts as active from the start of the blend, not from its end.
  EXPECT_EQ(brain->ActiveVirtualCamera(), &b);
  EXPECT_NEAR(camera->transform().position().x, 5, 0.01);
  RunFrames(5, 0.1);
  EXPECT_FALSE(brain->IsBlending());
  ExpectNear(camera->transform().position(), {10, 0, 0});
}

TEST_F(CameraTest, BlendsCutOrIgnoreTheTimeScaleWhenAsked) {
  MakeCam("a", 10, {0, 0, 0});
  RunFrames(1);
  brain->SetDefaultBlend(0);
  MakeCam("b", 20, {10, 0, 0});
  RunFrames(1);
  ExpectNear(camera->transform().position(), {10, 0, 0});

  brain->SetDefaultBlend(1);
  brain->SetIgnoreTimeScale(true);
  // Game time stands still, so this blend can finish just because the brain was told to ignore the
  // scale; 1.1 s of real time covers its 1 s.
  SetTimeScale(0);
  MakeCam("c", 30, {10, 10, 0});
  RunSeconds(1.1);
  ExpectNear(camera->transform().position(), {10, 10, 0});
  brain->SetIgnoreTimeScale(false);
  MakeCam("d", 40, {0, 0, 0});
  RunSeconds(2);  // paused game time: the blend does not move
  // Still the place of the camera before, even after 2 s of real time, twice the blend time.
  ExpectNear(camera->transform().position(), {10, 10, 0});
}

TEST_F(CameraTest, ProjectionOfTheMainCamera) {
  ASSERT_EQ(engine::Camera::main(), camera);
  camera->transform().SetPosition({0, 0, 0});
  const float w = static_cast<float>(engine::Screen::width()), h = static_cast<float>(engine::Screen::height());
  // A point straight ahead lands in the middle of the screen, and z carries its distance from the
  // camera, 10.
  ExpectNear(camera->WorldToScreenPoint({0, 0, 10}), {w / 2, h / 2, 10});
  const Vector3 above = camera->WorldToScreenPoint({0, 1, 10});
  EXPECT_GT(above.y, h / 2);
  EXPECT_LT(camera->WorldToScreenPoint({0, 0, -10}).z, 0);  // behind
  const engine::Ray ray = camera->ScreenPointToRay({w / 2, h / 2});
  ExpectNear(ray.direction, {0, 0, 1});
  // The way back: the screen point of (0, 1, 10) must give a ray towards that same point. The
  // camera stands at the origin, so the point itself is the direction.
  const engine::Ray up = camera->ScreenPointToRay({above.x, above.y});
  ExpectNear(up.direction, Vector3(0, 1, 10).normalized());
  // The main camera is found by its tag, so taking the tag away leaves none, although the camera
  // still exists.
  camera->gameObject().SetTag("Untagged");
  EXPECT_EQ(engine::Camera::main(), nullptr);
}

TEST_F(CameraTest, BadSettingsAreRefused) {
  VirtualCamera& cam = MakeCam("a", 10, {});
  cam.SetFollowOffset({std::nanf(""), 0, 0});
  camera->SetFieldOfView(0);
  camera->SetClipPlanes(5, 1);
  brain->SetDefaultBlend(-1);
  // One for each call: the NaN offset, the field of view of 0, the near plane beyond the far one,
  // and the negative blend time.
  EXPECT_EQ(log().Messages(engine::LogType::Warning).size(), 4u);
  EXPECT_FLOAT_EQ(camera->fieldOfView(), 60);
  EXPECT_FLOAT_EQ(brain->defaultBlend(), 1);
}

TEST_F(CameraTest, CamerasComeFromTemplates) {
  engine::TemplateRegistry registry;
  // Has to come before Parse, which gets this registry to look up the component types named in the
  // text.
  engine::RegisterCameraTemplateTypes(registry);
  std::string error;
  const auto rig = engine::Template::Parse(R"({"root": {"name": "Rig", "children": [
      {"id": "target", "name": "Target", "transform": {"position": [0, 0, 20]}},
      {"name": "Ending", "components": [{"type": "VirtualCamera", "priority": 100, "follow": {"ref": "target"},
                                         "lookAt": {"ref": "target"}, "followOffset": [0, 2, -5]}]}]}})",
                                           "rig", "rig", error, registry);
  ASSERT_NE(rig, nullptr) << error;
  engine::Instantiate(*rig);
  RunFrames(1);
  VirtualCamera* live = engine::LiveVirtualCamera(world());
  ASSERT_NE(live, nullptr);
  EXPECT_EQ(live->priority(), 100);
  // The target at z = 20 plus the offset (0, 2, -5). One frame is enough, as the first live camera
  // is cut to.
  ExpectNear(camera->transform().position(), {0, 2, 15});
}

}  // namespace
