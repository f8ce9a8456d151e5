/*
 * Checks what the track shows as the player moves through it: cameras that take over by priority,
 * walls hidden for the ending shot, a tube that fades, and the creative keys. Each test builds a
 * small scene by hand. Trigger contacts are delivered straight to one component, so the visitor's
 * tag decides the answer and its position plays no part. Frames are stepped only where something
 * needs them: Start, a fade or key input.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/camera/virtual_camera.h"
#include "platform/core/component.h"
#include "platform/physics/box_collider.h"
#include "platform/render/mesh_renderer.h"
#include "platform/render/text_mesh.h"
#include "tests/track/runner_fixture.h"
#include "track/camera_controller.h"
#include "track/material_changer.h"
#include "track/obstacle_cam_end_behaviour.h"
#include "track/obstacle_cam_start_behaviour.h"
#include "track/player_controller.h"
#include "track/tube_transparency_behaviour.h"

namespace runner_test {
namespace {

class RunnerCameraTest : public RunnerFixture {
 protected:
  engine::VirtualCamera& MakeCamera(const std::string& name, int priority) {
    auto& cam = world().CreateGameObject(name).AddComponent<engine::VirtualCamera>();
    cam.SetPriority(priority);
    return cam;
  }
  // A trigger volume the tests deliver contacts to, with a collider of the given tag to enter it.
  engine::BoxCollider& MakeVisitor(const char* tag) {
    // The tag is what the behaviours tell visitors apart by; the object is left where it was
    // created because no test here relies on a physical overlap.
    engine::GameObject& g = world().CreateGameObject(std::string(tag) + "Visitor");
    g.SetTag(tag);
    return g.AddComponent<engine::BoxCollider>();
  }
};

TEST_F(RunnerCameraTest, EndingCameraHidesWallsNearThePlayerAndKeepsTheirLabels) {
  // Outranks the ending camera at 10 to 0, so the live camera checked at the end must have changed
  // hands.
  MakeCamera("RunningCam", 10);
  engine::VirtualCamera& ending = MakeCamera("EndingCam", 0);
  auto& cameras = world().CreateGameObject("Cameras").AddComponent<CameraController>();
  cameras._endingCam = &ending;
  // Standing at the origin, the player makes each wall's z its distance.
  MakeRunner<PlayerController>("Player", {0, 0, 0});

  engine::GameObject& wallsRoot = world().CreateGameObject("Walls");
  const auto wall = [&](const char* name, float z, const char* tag = "Wall") -> engine::GameObject& {
    engine::GameObject& w = world().CreateGameObject(name);
    w.SetTag(tag);
    w.transform().SetParent(&wallsRoot.transform());
    w.transform().SetPosition({0, 0, z});
    return w;
  };
  engine::GameObject& near = wall("Near", 5);
  // The text sits two levels below its wall. The holder is what must move up to the walls' root,
  // taking the text with it.
  engine::GameObject& holder = world().CreateGameObject("LabelHolder");
  holder.transform().SetParent(&near.transform());
  engine::GameObject& text = world().CreateGameObject("Label");
  text.transform().SetParent(&holder.transform());
  text.AddComponent<engine::TextMesh>().SetText("x2");
  // Together with the wall at 8.1 this brackets a reach of about 8 units: 7.9 is hidden, 8.1
  // stays.
  engine::GameObject& edge = wall("Edge", 7.9f);
  engine::GameObject& bare = world().CreateGameObject("BareLabel");  // a label straight under its wall
  bare.transform().SetParent(&edge.transform());
  bare.AddComponent<engine::TextMesh>().SetText("x3");
  engine::GameObject& far = wall("Far", 8.1f);
  // Well within reach at 2, so only its tag can keep it showing.
  engine::GameObject& untagged = wall("Crate", 2, "Untagged");

  cameras.PrioritizeEndingCam();
  EXPECT_FALSE(near.activeSelf());
  EXPECT_FALSE(edge.activeSelf());
  EXPECT_TRUE(far.activeSelf());
  EXPECT_TRUE(untagged.activeSelf());
  // The labels left their walls and still show.
  EXPECT_EQ(holder.transform().parent(), &wallsRoot.transform());
  // activeInHierarchy also depends on the parents, so a label still under its hidden wall would
  // fail here even though it was never switched off itself.
  EXPECT_TRUE(text.activeInHierarchy());
  EXPECT_EQ(bare.transform().parent(), &wallsRoot.transform());
  EXPECT_TRUE(bare.activeInHierarchy());
  EXPECT_EQ(ending.priority(), 100);
  EXPECT_EQ(engine::LiveVirtualCamera(world()), &ending);
}

TEST_F(RunnerCameraTest, ObstacleCamerasAnswerOnlyThePlayer) {
  engine::VirtualCamera& cam = MakeCamera("ObstacleCam", 0);
  engine::GameObject& area = world().CreateGameObject("Ceiling");
  auto& start = area.AddComponent<ObstacleCamStartBehaviour>();
  start._obstacleCam = &cam;
  auto& end = area.AddComponent<ObstacleCamEndBehaviour>();
  end._obstacleCam = &cam;
  engine::BoxCollider& enemy = MakeVisitor("Enemy");
  engine::BoxCollider& player = MakeVisitor("Player");

  // The enemy comes first, while priority and targets are still at their starting values, so any
  // reaction to it would show.
  engine::ComponentMessages::TriggerEnter(start, enemy);
  EXPECT_EQ(cam.priority(), 0);
  EXPECT_EQ(cam.follow(), nullptr);

  engine::ComponentMessages::TriggerEnter(start, player);
  EXPECT_EQ(cam.priority(), 100);
  EXPECT_EQ(cam.follow(), &player.transform());
  EXPECT_EQ(cam.lookAt(), &player.transform());

  // An enemy leaving while the player is still inside must not take the camera away, so the
  // priority has to stay at 100.
  engine::ComponentMessages::TriggerExit(end, enemy);
  EXPECT_EQ(cam.priority(), 100);
  engine::ComponentMessages::TriggerExit(end, player);
  EXPECT_EQ(cam.priority(), 0);

  // Without following, only the look-at is set.
  cam.SetFollow(nullptr);
  // Both targets are cleared so that the values left by the earlier entry can't pass for the
  // result of this call. SetupObstacleCam is called directly, with no contact involved.
  cam.SetLookAt(nullptr);
  start._followTarget = false;
  start.SetupObstacleCam(player.transform());
  EXPECT_EQ(cam.follow(), nullptr);
  EXPECT_EQ(cam.lookAt(), &player.transform());
}

TEST_F(RunnerCameraTest, TheTubeFadesToHalfForThePlayerAndBack) {
  auto shared = std::make_shared<engine::Material>("Tube");
  engine::GameObject& tube = world().CreateGameObject("Tube");
  auto& renderer = tube.AddComponent<engine::MeshRenderer>();
  renderer.SetSharedMaterial(shared);
  auto& fade = world().CreateGameObject("TubeTrigger").AddComponent<TubeTransparencyBehaviour>();
  fade._tube = &tube;
  Step();  // Start takes the renderer's own material
  // The fade must hold the very material the renderer draws with; changing the alpha of a
  // different copy would leave the tube looking opaque.
  ASSERT_EQ(fade._tubeMaterial, &renderer.material());

  // Ten steps are the 0.5 s a whole fade takes, so a fade wrongly started by the enemy would be
  // finished by the check.
  engine::ComponentMessages::TriggerEnter(fade, MakeVisitor("Enemy"));
  Step(10);
  EXPECT_FLOAT_EQ(fade._tubeMaterial->color().a, 1);

  engine::BoxCollider& player = MakeVisitor("Player");
  engine::ComponentMessages::TriggerEnter(fade, player);
  // Five steps of 0.05 s are 0.25 s, halfway through, so the alpha must lie strictly between 1 and
  // 0.5; a jump straight to the end value fails.
  Step(5);
  EXPECT_GT(fade._tubeMaterial->color().a, 0.5f);
  EXPECT_LT(fade._tubeMaterial->color().a, 1);
  Step(5);  // 0.5 s
  EXPECT_FLOAT_EQ(fade._tubeMaterial->color().a, 0.5f);
  EXPECT_FLOAT_EQ(shared->color().a, 1);  // other tubes keep the shared material opaque

  // Leaving takes the same ten steps back to opaque.
  engine::ComponentMessages::TriggerExit(fade, player);
  Step(10);
  EXPECT_FLOAT_EQ(fade._tubeMaterial->color().a, 1);
}

#if RUNNER_CREATIVE_TOOLS
// Compiled only when RUNNER_CREATIVE_TOOLS is nonzero. Both components listen in the same world,
// so each key must reach only its own.
TEST_F(RunnerCameraTest, CreativeKeysToggleTheExtraCameraAndCycleMaterials) {
  engine::VirtualCamera& other = MakeCamera("OtherCam", 0);
  auto& cameras = world().CreateGameObject("Cameras").AddComponent<CameraController>();
  cameras._otherCam = &other;
  auto red = std::make_shared<engine::Material>("Red");
  auto blue = std::make_shared<engine::Material>("Blue");
  auto& renderer = world().CreateGameObject("Sea").AddComponent<engine::MeshRenderer>();
  auto& changer = world().CreateGameObject("Changer").AddComponent<MaterialChanger>();
  changer._materials = {red, blue};
  changer._meshRenderers = {&renderer};
  changer._keyCode = engine::KeyCode::K;

  // Down and up are queued together and read by a single step, so each call counts as one press
  // and no key stays held into the next.
  const auto press = [&](engine::KeyCode key) {
    backend().Push(engine::PlatformEvent::KeyDown(key));
    backend().Push(engine::PlatformEvent::KeyUp(key));
    Step();
  };
  press(engine::KeyCode::C);
  EXPECT_EQ(other.priority(), 1000);
  press(engine::KeyCode::C);
  EXPECT_EQ(other.priority(), 0);

  press(engine::KeyCode::K);
  EXPECT_EQ(renderer.sharedMaterial(), blue);  // the first press shows the second material
  // With two materials the second press wraps round from blue, at index 1, to red, at index 0.
  press(engine::KeyCode::K);
  EXPECT_EQ(renderer.sharedMaterial(), red);
  press(engine::KeyCode::C);
  EXPECT_EQ(renderer.sharedMaterial(), red);  // another key changes nothing
}
#endif

}  // namespace
}  // namespace runner_test
