// The scene list: what the world shows through its main camera. The camera's matrices put every
// point on the pixel the camera itself computes; each shape becomes unit meshes in the right
// place; see-through things are split off and sorted; runners are widened by their body shape
// and posed by their gait; particles, the pieces of a broken wall and world texts come and go
// with what they show.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/anim/animator.h"
#include "platform/anim/explodable.h"
#include "platform/anim/particle_system.h"
#include "platform/anim/skinned_mesh_renderer.h"
#include "platform/camera/camera.h"
#include "platform/core/game_object.h"
#include "platform/core/material.h"
#include "platform/core/transform.h"
#include "platform/device/render_settings.h"
#include "platform/device/screen.h"
#include "platform/physics/box_collider.h"
#include "platform/render/draw_list.h"
#include "platform/render/mesh_renderer.h"
#include "platform/render/runner_pose.h"
#include "platform/render/text_mesh.h"
#include "tests/support/world_fixture.h"

namespace {

using engine::Animator;
using engine::Camera;
using engine::Color;
using engine::GameObject;
using engine::Material;
using engine::Matrix4x4;
using engine::MeshDraw;
using engine::MeshRenderer;
using engine::PrimitiveShape;
using engine::Quaternion;
using engine::SceneDrawList;
using engine::Screen;
using engine::UnitMesh;
using engine::Vector3;

struct Vec4 {
  float x, y, z, w;
};

Vec4 Apply(const Matrix4x4& m, Vec4 v) {
  // Matrices are indexed column first, m[c][r], so one row of the product walks across the four
  // columns. With w = 1 the fourth column adds the translation.
  auto row = [&](int r) { return m.m[0][r] * v.x + m.m[1][r] * v.y + m.m[2][r] * v.z + m.m[3][r] * v.w; };
  return {row(0), row(1), row(2), row(3)};
}

Vector3 CenterOf(const MeshDraw& d) { return {d.model.m[3][0], d.model.m[3][1], d.model.m[3][2]}; }
// Full extent of the drawn unit mesh along a world axis (0 x, 1 y, 2 z): exact for spheres and
// for boxes that are not turned.
float Extent(const MeshDraw& d, int axis) {
  // Each column is where one unit edge of the mesh ends up, so the sizes of their parts along the
  // axis add up. An unturned box of 8 x 3.5 x 0.6 has only the 8 in its x row, giving 8 for axis
  // 0.
  return std::fabs(d.model.m[0][axis]) + std::fabs(d.model.m[1][axis]) + std::fabs(d.model.m[2][axis]);
}

void ExpectSameMatrix(const Matrix4x4& got, const Matrix4x4& want, const std::string& what, float eps = 1e-4f) {
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) EXPECT_NEAR(got.m[c][r], want.m[c][r], eps) << what << " [" << c << "][" << r << "]";
}

// Each call makes a new material. Shapes share one only when they are given the same pointer, as
// the two brick tubes of the see-through test are.
std::shared_ptr<Material> Paint(const char* name, Color c) {
  auto m = std::make_shared<Material>(name);
  m->SetColor(c);
  return m;
}

// Several tests give each object its own colour and find its draws by it. The result is a copy
// that keeps the list's order and outlives the next Build.
std::vector<MeshDraw> InColor(const std::vector<MeshDraw>& draws, Color c) {
  std::vector<MeshDraw> out;
  for (const MeshDraw& d : draws)
    if (d.color == c) out.push_back(d);
  return out;
}

// Holds the one draw list that Build refills, and helpers that fill the fixture's world. Objects
// and components belong to the world, so the helpers hand out plain references.
class SceneDrawListTest : public testing_support::WorldFixture {
 protected:
  // With the default tag the new camera is a candidate for the main one. A tagged camera made
  // earlier may still win, so tests that need one particular camera remove or disable the others.
  Camera& MakeCamera(Vector3 at, Vector3 euler = {}, const char* tag = Camera::kMainCameraTag) {
    GameObject& g = world().CreateGameObject("Main Camera");
    g.SetTag(tag);
    g.transform().SetPosition(at);
    g.transform().SetEulerAngles(euler);
    return g.AddComponent<Camera>();
  }
  MeshRenderer& Shape(const char* name, PrimitiveShape shape, Vector3 at, Vector3 size,
                      std::shared_ptr<Material> material) {
    GameObject& g = world().CreateGameObject(name);
    g.transform().SetPosition(at);
    auto& r = g.AddComponent<MeshRenderer>();
    r.SetShape(shape);
    r.SetSize(size);
    r.SetSharedMaterial(std::move(material));
    return r;
  }
  GameObject& Child(GameObject& parent, const char* name, Vector3 localPosition) {
    GameObject& g = world().CreateGameObject(name);
    g.transform().SetParent(&parent.transform(), false);
    g.transform().SetLocalPosition(localPosition);
    return g;
  }

  // A runner built as the shipped prefabs build theirs: an animator on the root, hips, a body and
  // legs with the "Fat" and "Muscle" blend shapes, and a head.
  struct Runner {
    // Both pointers belong to the world. The animator stays null unless MakeRunner was asked for a
    // state or an animator, so a test that reads it must have asked.
    GameObject* root = nullptr;
    Animator* animator = nullptr;
  };
  // The skin colour is also how InColor finds this runner, so give each one its own. The tests
  // pass fat and muscle as weights from 0 to 100. A null state with animator set makes an animator
  // without a controller, which plays nothing.
  Runner MakeRunner(Color skin, float scale, float fat, float muscle, const char* state = nullptr,
                    bool animator = false, Vector3 at = {}, float yaw = 0) {
    Runner r;
    r.root = &world().CreateGameObject("Player");
    r.root->transform().SetPosition(at);
    r.root->transform().SetEulerAngles({0, yaw, 0});
    r.root->transform().SetLocalScale({scale, scale, scale});
    if (state != nullptr || animator) {
      r.animator = &r.root->AddComponent<Animator>();
      if (state != nullptr) {
        engine::AnimatorControllerDesc desc;
        desc.name = "Runner";
        engine::AnimatorLayerDesc base;
        base.name = "Base Layer";
        // Being the default, the state is already current before any frame is run; the gait test
        // reads it straight after Build. It has to be one of the names listed next.
        base.defaultState = state;
        base.states = {{"Idle", 2}, {"Run", 0.75f}, {"Crawl", 1}, {"SideStep", 0.9f}};
        desc.layers = {base};
        std::string error;
        auto controller = engine::AnimatorController::Create(std::move(desc), &error);
        // EXPECT, not ASSERT: gtest's ASSERT macros return without a value, so they cannot be used
        // in a function that returns a Runner.
        EXPECT_NE(controller, nullptr) << error;
        r.animator->SetController(controller);
      }
    }
    auto material = Paint("Skin", skin);
    GameObject& hips = Child(*r.root, "Hips", {0, 0.9f, 0});
    // This at is an offset from the hips and hides the runner's own at. The blend shapes sit on a
    // SkinnedMeshRenderer beside the MeshRenderer that gives the shape, so the head, which has
    // none, keeps its width.
    auto part = [&](const char* name, Vector3 at, PrimitiveShape shape, Vector3 size, bool skinned) {
      GameObject& g = Child(hips, name, at);
      if (skinned) {
        auto& s = g.AddComponent<engine::SkinnedMeshRenderer>();
        s.SetBlendShapes({{"Fat", fat}, {"Muscle", muscle}});
      }
      auto& m = g.AddComponent<MeshRenderer>();
      m.SetShape(shape);
      m.SetSize(size);
      m.SetSharedMaterial(material);
    };
    // Hips at 0.9 put the body's centre at 1.2, the legs' at 0.45 and the head's at 1.85. A
    // capsule takes the narrower side as its width: the body is 0.5 wide and 0.9 high, so it is
    // drawn as a straight part of 0.4 and two balls.
    part("Body", {0, 0.3f, 0}, PrimitiveShape::Capsule, {0.7f, 0.9f, 0.5f}, true);
    part("Legs", {0, -0.45f, 0}, PrimitiveShape::Capsule, {0.6f, 0.8f, 0.4f}, true);
    part("Head", {0, 0.95f, 0}, PrimitiveShape::Sphere, {0.4f, 0.4f, 0.4f}, false);
    return r;
  }

  // Every call refills and returns the same list_, so a reference from an earlier call shows the
  // newest content. The picture's size is read from Screen at this moment, so a test changes the
  // resolution first.
  const SceneDrawList& Build() {
    engine::BuildSceneDrawList(world(), Screen::width(), Screen::height(), list_);
    return list_;
  }

  SceneDrawList list_;
};

// ---- camera

TEST_F(SceneDrawListTest, TheCamerasMatricesPutEveryPointWhereTheCameraSeesIt) {
  struct Case {
    const char* what;
    int width, height;
    Vector3 position, euler;
    float fov, nearPlane, farPlane;
  };
  const Case cases[] = {
      {"looking down the track", 1080, 1920, {2, 6, -8.5f}, {20, 0, 0}, 60, 0.3f, 1000},
      {"turned and rolled", 1080, 1920, {-3, 1.5f, 4}, {10, 75, 15}, 45, 0.1f, 200},
      {"a landscape window", 1280, 720, {9, 5, 2}, {25, -90, 0}, 70, 0.5f, 300},
      {"looking back and up", 800, 600, {0, 2, 20}, {-30, 180, 0}, 30, 1, 50},
  };
  // Depths run from 3 to 30, inside even the tightest clip planes of the cases, 1 to 50, as the
  // depth checks below need.
  const Vector3 offsets[] = {{0, 0, 5}, {1.5f, -0.7f, 9}, {-2, 1, 3}, {0.3f, 0.4f, 30}};
  for (const Case& c : cases) {
    Screen::SetResolution(c.width, c.height, false);
    // The last case's camera carries the main tag too and could still be taken as the main one. No
    // frame runs between the cases, hence DestroyImmediate.
    for (GameObject* old : world().FindGameObjectsWithTag(Camera::kMainCameraTag)) world().DestroyImmediate(old);
    Camera& camera = MakeCamera(c.position, c.euler);
    camera.SetFieldOfView(c.fov);
    camera.SetClipPlanes(c.nearPlane, c.farPlane);
    const SceneDrawList& list = Build();
    ASSERT_TRUE(list.hasCamera) << c.what;
    EXPECT_LT(Vector3::Distance(list.cameraPosition, c.position), 1e-4f) << c.what;
    // Read from the right: the view takes a world point to the eye's space, then the projection
    // takes it to clip space.
    const Matrix4x4 viewProjection = list.projection * list.view;
    for (const Vector3 offset : offsets) {
      // Points in front of the camera, given in its own axes.
      const Vector3 p = camera.transform().TransformPoint(offset);
      const Vec4 clip = Apply(viewProjection, {p.x, p.y, p.z, 1});
      ASSERT_GT(clip.w, 0) << c.what;
      // After the division by w the picture spans -1 to 1, so 0 lands in the middle, at pixel 540
      // of 1080. y is mapped the same way with no flip, as WorldToScreenPoint counts it in the
      // same direction.
      const float px = (clip.x / clip.w + 1) * 0.5f * static_cast<float>(c.width);
      const float py = (clip.y / clip.w + 1) * 0.5f * static_cast<float>(c.height);
      const Vector3 seen = camera.WorldToScreenPoint(p);
      EXPECT_NEAR(px, seen.x, 0.05f) << c.what << " " << offset;
      EXPECT_NEAR(py, seen.y, 0.05f) << c.what << " " << offset;
      EXPECT_GT(clip.z / clip.w, -1) << c.what << " " << offset;
      EXPECT_LT(clip.z / clip.w, 1) << c.what << " " << offset;
      // The eye looks down -z, x right and y up as the camera's own axes.
      const Vec4 eye = Apply(list.view, {p.x, p.y, p.z, 1});
      EXPECT_NEAR(eye.x, offset.x, 1e-3f) << c.what;
      EXPECT_NEAR(eye.y, offset.y, 1e-3f) << c.what;
      EXPECT_NEAR(eye.z, -offset.z, 1e-3f) << c.what;
    }
    // The clip planes bound the depth range, and what is behind the camera is behind the eye.
    const auto depthAt = [&](float distance) {
      const Vector3 p = camera.transform().TransformPoint({0, 0, distance});
      const Vec4 clip = Apply(viewProjection, {p.x, p.y, p.z, 1});
      return clip.z / clip.w;
    };
    EXPECT_NEAR(depthAt(c.nearPlane), -1, 1e-3f) << c.what;
    EXPECT_NEAR(depthAt(c.farPlane), 1, 2e-3f) << c.what;
    const Vector3 behind = camera.transform().TransformPoint({0, 0, -2});
    // Behind the eye w is negative, and dividing by it would mirror the point onto the picture. So
    // the sign of w is checked, not a pixel.
    EXPECT_LT(Apply(viewProjection, {behind.x, behind.y, behind.z, 1}).w, 0) << c.what;
  }
}

TEST_F(SceneDrawListTest, TheCameraIgnoresTheScaleItInheritsAndMatchesTheMainCamera) {
  GameObject& rig = world().CreateGameObject("Rig");
  rig.transform().SetPosition({1, 2, 3});
  rig.transform().SetEulerAngles({0, 40, 0});
  // The scale differs per axis, so any of it leaking into the view would show. It does move the
  // camera: the local (0.5, 1, -2) becomes (1, 3, -1) before the rig's turn and position are
  // added.
  rig.transform().SetLocalScale({2, 3, 0.5f});
  // The first tagged object holds no usable camera: the next one's is the main camera.
  Camera& off = MakeCamera({0, 50, 0});
  off.SetEnabled(false);
  Camera& camera = MakeCamera({0, 0, 0});
  camera.transform().SetParent(&rig.transform(), false);
  camera.transform().SetLocalPosition({0.5f, 1, -2});
  camera.transform().SetLocalEulerAngles({15, 0, 0});
  ASSERT_EQ(Camera::main(), &camera);

  const SceneDrawList& list = Build();
  ASSERT_TRUE(list.hasCamera);
  EXPECT_LT(Vector3::Distance(list.cameraPosition, camera.transform().position()), 1e-4f);
  // Built from position and rotation, not with TransformPoint, which would bring in the inherited
  // scale.
  const Vector3 p = camera.transform().position() + camera.transform().rotation() * Vector3{1, -1, 6};
  const Vec4 clip = Apply(list.projection * list.view, {p.x, p.y, p.z, 1});
  const Vector3 seen = camera.WorldToScreenPoint(p);
  EXPECT_NEAR((clip.x / clip.w + 1) * 0.5f * static_cast<float>(Screen::width()), seen.x, 0.05f);
  EXPECT_NEAR((clip.y / clip.w + 1) * 0.5f * static_cast<float>(Screen::height()), seen.y, 0.05f);
}

TEST_F(SceneDrawListTest, WithoutAMainCameraOnlyTheSkyIsDrawn) {
  struct Case {
    const char* what;
    std::function<void()> make;
  };
  const Case cases[] = {
      {"no camera at all", [] {}},
      {"a camera not tagged as the main one",
       [this] {
         MakeCamera({0, 1, -5}, {}, "Untagged");
       }},
      {"a disabled camera",
       [this] {
         MakeCamera({0, 1, -5}).SetEnabled(false);
       }},
      {"a camera on an inactive object",
       [this] {
         MakeCamera({0, 1, -5}).gameObject().SetActive(false);
       }},
  };
  for (const Case& c : cases) {
    // Clears the floor, label and camera of the case before, so that each case holds just the
    // camera its own make adds.
    for (GameObject* root : world().RootObjects()) world().DestroyImmediate(root);
    // The floor and the label would be listed if a camera were found, so empty lists show that the
    // camera was passed over and not that there was nothing to draw.
    Shape("Floor", PrimitiveShape::Box, {0, 0, 5}, {3, 1, 10}, Paint("Floor", {0.8f, 0.8f, 0.8f, 1}));
    world().CreateGameObject("Label").AddComponent<engine::TextMesh>().SetText("x2");
    c.make();
    const SceneDrawList& list = Build();
    EXPECT_FALSE(list.hasCamera) << c.what;
    EXPECT_TRUE(list.opaque.empty()) << c.what;
    EXPECT_TRUE(list.transparent.empty()) << c.what;
    EXPECT_TRUE(list.texts.empty()) << c.what;
    EXPECT_EQ(list.clearColor, SceneDrawList{}.clearColor) << c.what;
  }
}

TEST_F(SceneDrawListTest, TheSkyMaterialGivesTheClearColour) {
  MakeCamera({0, 1, -5});
  EXPECT_EQ(Build().clearColor, SceneDrawList{}.clearColor);  // no sky: the default
  engine::RenderSettings::SetSkybox(Paint("Sky_Level_2", {0.4f, 0.6f, 0.9f, 1}));
  EXPECT_EQ(Build().clearColor, Color(0.4f, 0.6f, 0.9f, 1));
  engine::RenderSettings::SetSkybox(Paint("Sky_Half", {0.2f, 0.3f, 0.1f, 0.5f}));
  EXPECT_EQ(Build().clearColor, Color(0.2f, 0.3f, 0.1f, 1));  // a clear colour is never see-through
  // With the sky taken away the default returns, so Build has to work the colour out anew each
  // time and not leave the last one in the list.
  engine::RenderSettings::SetSkybox(nullptr);
  EXPECT_EQ(Build().clearColor, SceneDrawList{}.clearColor);
}

// ---- shapes

TEST_F(SceneDrawListTest, EachShapeBecomesUnitMeshesSpanningItsBox) {
  MakeCamera({0, 2, -10});
  struct Part {
    UnitMesh mesh;
    Vector3 center, size;  // the unit mesh's box in the renderer's space
  };
  struct Case {
    const char* what;
    PrimitiveShape shape;
    Vector3 center, size;
    std::vector<Part> parts;
  };
  // A capsule's width is the narrower of x and z. For 1 x 3 x 0.6 that is 0.6, leaving 3 - 0.6 =
  // 2.4 of straight part, with the caps at 1 + 1.2 = 2.2 and 1 - 1.2 = -0.2. At a height of 0.4
  // nothing straight is left and one ball of 0.6 remains, higher than the size asked for. A
  // plane's y size is ignored and 1 is used: 5 becomes 1.
  const Case cases[] = {
      {"a box", PrimitiveShape::Box, {0, 1.75f, 0}, {8, 3.5f, 0.6f}, {{UnitMesh::Box, {0, 1.75f, 0}, {8, 3.5f, 0.6f}}}},
      {"an ellipsoid", PrimitiveShape::Sphere, {0.2f, 0, 0}, {1, 2, 3}, {{UnitMesh::Sphere, {0.2f, 0, 0}, {1, 2, 3}}}},
      {"a cylinder takes the narrower width",
       PrimitiveShape::Cylinder,
       {0, 0.5f, 0},
       {0.8f, 1, 0.4f},
       {{UnitMesh::Cylinder, {0, 0.5f, 0}, {0.4f, 1, 0.4f}}}},
      {"a plane has no thickness",
       PrimitiveShape::Plane,
       {0, -0.1f, 6},
       {2.6f, 5, 9},
       {{UnitMesh::Plane, {0, -0.1f, 6}, {2.6f, 1, 9}}}},
      {"a capsule: its straight part and two round caps",
       PrimitiveShape::Capsule,
       {0, 1, 0},
       {1, 3, 0.6f},
       {{UnitMesh::Cylinder, {0, 1, 0}, {0.6f, 2.4f, 0.6f}},
        {UnitMesh::Sphere, {0, 2.2f, 0}, {0.6f, 0.6f, 0.6f}},
        {UnitMesh::Sphere, {0, -0.2f, 0}, {0.6f, 0.6f, 0.6f}}}},
      {"a capsule shorter than it is wide is a ball",
       PrimitiveShape::Capsule,
       {0, 0.3f, 0},
       {1, 0.4f, 0.6f},
       {{UnitMesh::Sphere, {0, 0.3f, 0}, {0.6f, 0.6f, 0.6f}}}},
  };
  for (const Case& c : cases) {
    MeshRenderer& r = Shape(c.what, c.shape, {3, -1, 7}, c.size, Paint("Paint", {0.5f, 0.2f, 0.1f, 1}));
    r.SetCenter(c.center);
    GameObject& parent = world().CreateGameObject("Parent");
    parent.transform().SetPosition({-1, 2, 0});
    parent.transform().SetEulerAngles({0, 30, 10});
    parent.transform().SetLocalScale({1.5f, 1.5f, 1.5f});
    r.transform().SetParent(&parent.transform(), true);

    const SceneDrawList& list = Build();
    ASSERT_EQ(list.opaque.size(), c.parts.size()) << c.what;
    const Matrix4x4 toWorld = r.transform().localToWorldMatrix();
    for (std::size_t i = 0; i < c.parts.size(); ++i) {
      const Part& want = c.parts[i];
      // Parts are looked up by mesh and centre, so the test does not depend on their order in the
      // list. The centre tells the two caps of a capsule apart.
      const auto found = std::find_if(list.opaque.begin(), list.opaque.end(), [&](const MeshDraw& d) {
        return d.mesh == want.mesh && Vector3::Distance(CenterOf(d), toWorld.MultiplyPoint(want.center)) < 1e-3f;
      });
      ASSERT_NE(found, list.opaque.end()) << c.what << " part " << i;
      // From the right: the unit mesh is stretched to its size, moved to its centre in the
      // renderer's space, then taken to the world by the object's transform, parent included.
      ExpectSameMatrix(found->model, toWorld * Matrix4x4::TRS(want.center, Quaternion::identity(), want.size),
                       std::string(c.what) + " part " + std::to_string(i));
      EXPECT_EQ(found->color, Color(0.5f, 0.2f, 0.1f, 1)) << c.what;
    }
    // Takes the shape parented to it along, so the next case's count covers only its own parts.
    world().DestroyImmediate(&parent);
  }
}

// ---- colours

TEST_F(SceneDrawListTest, SeeThroughThingsAreDrawnAfterTheRestFarthestFirst) {
  MakeCamera({0, 1, -10});
  Shape("Solid", PrimitiveShape::Box, {0, 0, 0}, {1, 1, 1}, Paint("Solid", {0.1f, 0.2f, 0.3f, 1}));
  Shape("Bare", PrimitiveShape::Box, {1, 0, 0}, {1, 1, 1}, nullptr);
  Shape("Near glass", PrimitiveShape::Box, {0, 0, -5}, {1, 1, 1}, Paint("Glass", {1, 1, 1, 0.5f}));
  Shape("Far glass", PrimitiveShape::Sphere, {0, 0, 20}, {1, 1, 1}, Paint("Glass", {1, 1, 1, 0.4f}));
  Shape("Middle glass", PrimitiveShape::Box, {3, 0, 5}, {1, 1, 1}, Paint("Glass", {1, 1, 1, 0.3f}));
  Shape("Gone", PrimitiveShape::Box, {0, 0, 2}, {1, 1, 1}, Paint("Gone", {1, 0, 0, 0}));
  auto brick = Paint("Brick", {0.8f, 0.3f, 0.2f, 1});
  MeshRenderer& faded = Shape("Faded tube", PrimitiveShape::Cylinder, {-3, 0, 8}, {1, 1, 1}, brick);
  MeshRenderer& untouched = Shape("Tube", PrimitiveShape::Cylinder, {-6, 0, 8}, {1, 1, 1}, brick);
  // material() gives this renderer a copy of its own, so the shared brick keeps its alpha of 1 for
  // the other tube.
  faded.material().SetColor({0.8f, 0.3f, 0.2f, 0.25f});  // this tube only

  const SceneDrawList& list = Build();
  std::vector<Color> opaque;
  for (const MeshDraw& d : list.opaque) opaque.push_back(d.color);
  EXPECT_EQ(opaque.size(), 3u);
  EXPECT_NE(std::find(opaque.begin(), opaque.end(), Color(0.1f, 0.2f, 0.3f, 1)), opaque.end());
  EXPECT_NE(std::find(opaque.begin(), opaque.end(), Color::white()), opaque.end());              // no material: white
  EXPECT_NE(std::find(opaque.begin(), opaque.end(), Color(0.8f, 0.3f, 0.2f, 1)), opaque.end());  // the shared brick

  // Each see-through shape has its own alpha, which serves as its name. From the camera at z -10
  // they lie about 30, 18, 15 and 5 away. The shape with alpha 0 is in neither list.
  std::vector<float> alphas;
  for (const MeshDraw& d : list.transparent) alphas.push_back(d.color.a);
  // Far (z 20), the faded tube (z 8), middle (z 5), near (z -5): back to front.
  EXPECT_EQ(alphas, (std::vector<float>{0.4f, 0.25f, 0.3f, 0.5f}));
  EXPECT_FALSE(untouched.hasMaterialInstance());  // reading never makes a copy
}

TEST_F(SceneDrawListTest, DisabledRenderersAndInactiveObjectsAreNotDrawn) {
  MakeCamera({0, 1, -10});
  auto paint = Paint("Paint", {0.3f, 0.3f, 0.3f, 1});
  MeshRenderer& shown = Shape("Shown", PrimitiveShape::Box, {0, 0, 0}, {1, 1, 1}, paint);
  MeshRenderer& disabled = Shape("Disabled", PrimitiveShape::Box, {1, 0, 0}, {1, 1, 1}, paint);
  MeshRenderer& inactive = Shape("Inactive", PrimitiveShape::Box, {2, 0, 0}, {1, 1, 1}, paint);
  MeshRenderer& underInactive = Shape("Child", PrimitiveShape::Box, {3, 0, 0}, {1, 1, 1}, paint);
  GameObject& parent = world().CreateGameObject("Hidden parent");
  underInactive.transform().SetParent(&parent.transform(), true);
  disabled.SetEnabled(false);
  inactive.gameObject().SetActive(false);
  parent.SetActive(false);

  // Builds anew on every call and tells the shapes apart by their x, from 0 to 3. Sorted, since
  // the order of solid draws does not matter here.
  auto xs = [&] {
    std::vector<float> out;
    for (const MeshDraw& d : Build().opaque) out.push_back(CenterOf(d).x);
    std::sort(out.begin(), out.end());
    return out;
  };
  EXPECT_EQ(xs(), std::vector<float>{0});
  disabled.SetEnabled(true);
  parent.SetActive(true);
  EXPECT_EQ(xs(), (std::vector<float>{0, 1, 3}));
  world().Destroy(&shown.gameObject());
  // Destroy needs a frame to run before the object is gone, unlike DestroyImmediate.
  RunFrames(1);
  EXPECT_EQ(xs(), (std::vector<float>{1, 3}));
}

// ---- runners

TEST_F(SceneDrawListTest, BodyShapesMakeSkinnyFitAndFatRunnersPlainlyDifferentInWidth) {
  MakeCamera({2, 6, -8.5f}, {20, 0, 0});
  struct State {
    const char* name;
    float scale, fat, muscle;
    Color skin;
  };
  // As the runner controller sets them per body state.
  const State states[] = {{"Skinny", 0.85f, 0, 0, {0.9f, 0.1f, 0.1f, 1}},
                          {"Fit", 1, 0, 100, {0.1f, 0.9f, 0.1f, 1}},
                          {"Fat", 1.25f, 100, 0, {0.1f, 0.1f, 0.9f, 1}}};
  for (const State& s : states) MakeRunner(s.skin, s.scale, s.fat, s.muscle);
  const SceneDrawList& list = Build();

  auto width = [&](Color skin) {
    float lo = 1e9f, hi = -1e9f;
    for (const MeshDraw& d : InColor(list.opaque, skin)) {
      lo = std::min(lo, CenterOf(d).x - Extent(d, 0) / 2);
      hi = std::max(hi, CenterOf(d).x + Extent(d, 0) / 2);
    }
    return hi - lo;
  };
  const float skinny = width(states[0].skin), fit = width(states[1].skin), fat = width(states[2].skin);
  // Skinny is the body's 0.5 times 0.85, about 0.43. Full fat widens 1.9 times, so the fat one is
  // 0.95 times 1.25, about 1.19, which is 2.8 times skinny. The fit one has to land between about
  // 0.55 and 0.79 to pass both of its bounds.
  EXPECT_GT(fit, skinny * 1.3f) << skinny << " " << fit;
  EXPECT_GT(fat, fit * 1.5f) << fit << " " << fat;
  EXPECT_GT(fat, skinny * 2.2f) << skinny << " " << fat;
}

TEST_F(SceneDrawListTest, BlendShapesWidenTheBodyButNotItsHeightNorTheHead) {
  MakeCamera({0, 1, -10});
  const Color plain{0.5f, 0.5f, 0.5f, 1}, fat{0.6f, 0.5f, 0.5f, 1};
  MakeRunner(plain, 1, 0, 0);
  MakeRunner(fat, 1, 100, 0);
  const SceneDrawList& list = Build();
  auto top = [&](Color skin) {
    float hi = -1e9f;
    for (const MeshDraw& d : InColor(list.opaque, skin)) hi = std::max(hi, CenterOf(d).y + Extent(d, 1) / 2);
    return hi;
  };
  // Finds the head by its centre, 0.9 + 0.95 = 1.85, a height no other part shares. The -1 for no
  // match cannot pass as a width.
  auto head = [&](Color skin) {
    for (const MeshDraw& d : InColor(list.opaque, skin))
      if (std::fabs(CenterOf(d).y - 1.85f) < 1e-3f) return Extent(d, 0);
    return -1.0f;
  };
  EXPECT_NEAR(top(plain), 2.05f, 1e-3f);
  EXPECT_NEAR(top(fat), 2.05f, 1e-3f);
  EXPECT_NEAR(head(plain), 0.4f, 1e-4f);
  EXPECT_NEAR(head(fat), 0.4f, 1e-4f);
  // The body's capsule, radius 0.25 by its depth, grows to a ball 1.9 times as wide.
  float widest = 0;
  for (const MeshDraw& d : InColor(list.opaque, fat)) widest = std::max({widest, Extent(d, 0), Extent(d, 2)});
  EXPECT_NEAR(widest, 0.5f * 1.9f, 1e-3f);
}

TEST_F(SceneDrawListTest, TheGaitPosesTheRunnerInItsAnimatorsSpace) {
  MakeCamera({0, 6, -8.5f}, {20, 0, 0});
  const Vector3 at{3, 0, 10};
  const float yaw = 30;
  const Color reference{0.2f, 0.2f, 0.2f, 1};
  // It has no animator but the same scale, place and yaw as the others, so its draws are what a
  // posed runner would show before the pose.
  MakeRunner(reference, 0.85f, 0, 0, nullptr, false, at, yaw);  // stands as built
  struct Case {
    const char* what;
    const char* state;  // null: an animator that plays nothing
    Color skin;
  };
  const Case cases[] = {{"crawling", "Crawl", {0.3f, 0.2f, 0.2f, 1}},
                        {"side-stepping", "SideStep", {0.4f, 0.2f, 0.2f, 1}},
                        {"idle", "Idle", {0.5f, 0.2f, 0.2f, 1}},
                        {"playing nothing", nullptr, {0.6f, 0.2f, 0.2f, 1}}};
  std::vector<Runner> runners;
  for (const Case& c : cases) runners.push_back(MakeRunner(c.skin, 0.85f, 0, 0, c.state, true, at, yaw));

  const SceneDrawList& list = Build();
  const std::vector<MeshDraw> standing = InColor(list.opaque, reference);
  ASSERT_EQ(standing.size(), 7u);  // two capsules in three parts, and the head
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    const GameObject& root = *runners[i].root;
    // Stays the identity for the runner that plays nothing, which must then match the reference as
    // built.
    Matrix4x4 pose;
    if (c.state != nullptr) {
      // Read after Build with no frame run in between, so the state's time is the one the draws
      // were made with.
      const engine::AnimatorStateInfo info = runners[i].animator->GetCurrentStateInfo(0);
      ASSERT_TRUE(info.IsName(c.state)) << c.what;
      pose = engine::RunnerPose(info.nameHash, info.normalizedTime);
    }
    // From the right: back from the world to the root's own space, posed there, and out to the
    // world again. Applied to a standing part's finished matrix, it gives the posed one. Posing in
    // world space instead would swing the runner about the world's origin and not about its own
    // root at (3, 0, 10).
    const Matrix4x4 posing = root.transform().localToWorldMatrix() * pose * root.transform().worldToLocalMatrix();
    const std::vector<MeshDraw> posed = InColor(list.opaque, c.skin);
    ASSERT_EQ(posed.size(), standing.size()) << c.what;
    // Pairs parts by index, so it needs Build to list every runner's parts in the same order.
    for (std::size_t k = 0; k < posed.size(); ++k)
      ExpectSameMatrix(posed[k].model, posing * standing[k].model, std::string(c.what) + " part " + std::to_string(k),
                       2e-4f);
  }
  // What the crawl is for: the whole runner is under a low ceiling's beam (its underside at 1.0).
  float top = -1e9f;
  // Extent measures a box around each turned part, so it may overstate the top but not understate
  // it.
  for (const MeshDraw& d : InColor(list.opaque, cases[0].skin)) top = std::max(top, CenterOf(d).y + Extent(d, 1) / 2);
  EXPECT_LT(top, 1.0f);
}

// ---- particles, pieces, texts

TEST_F(SceneDrawListTest, ParticlesAreSmallBoxesThatFadeOutAndGo) {
  MakeCamera({0, 1, -10});
  GameObject& g = world().CreateGameObject("Confetti");
  g.transform().SetPosition({0, 1, 5});
  auto& confetti = g.AddComponent<engine::ParticleSystem>();
  confetti.SetPlayOnAwake(false);
  confetti.SetLooping(false);
  confetti.SetDuration(1);
  // There is no steady stream, so the burst of six is the only source and the counts below are
  // exact.
  confetti.SetEmissionRate(0);
  confetti.SetBursts({{0, 6}});
  confetti.SetStartLifetime(1);
  confetti.SetStartSize(0.3f);
  confetti.SetStartSpeed(2);
  confetti.SetStartColor({1, 0.8f, 0.1f, 1});
  EXPECT_TRUE(Build().opaque.empty());  // not played yet

  confetti.Play();
  RunFrames(1, 0.1);
  ASSERT_EQ(confetti.particleCount(), 6);
  {
    const SceneDrawList& list = Build();
    ASSERT_EQ(list.opaque.size(), 6u);
    EXPECT_TRUE(list.transparent.empty());
    for (std::size_t i = 0; i < list.opaque.size(); ++i) {
      const MeshDraw& d = list.opaque[i];
      const engine::Particle& p = confetti.particles()[i];
      EXPECT_EQ(d.mesh, UnitMesh::Box);
      EXPECT_LT(Vector3::Distance(CenterOf(d), p.position), 1e-5f);
      EXPECT_NEAR(Extent(d, 0), 0.3f, 1e-5f);
      EXPECT_NEAR(Extent(d, 1), 0.3f, 1e-5f);
      EXPECT_EQ(d.color, Color(1, 0.8f, 0.1f, 1));
    }
  }
  RunFrames(8, 0.1);  // 0.8 to 0.9 s into their second of life: fading
  {
    const SceneDrawList& list = Build();
    EXPECT_TRUE(list.opaque.empty());
    ASSERT_EQ(list.transparent.size(), 6u);
    for (const MeshDraw& d : list.transparent) {
      EXPECT_GT(d.color.a, 0.1f);
      EXPECT_LT(d.color.a, 1.0f);
    }
  }
  g.SetActive(false);
  EXPECT_TRUE(Build().transparent.empty());  // an inactive system shows nothing
  g.SetActive(true);
  confetti.SetEnabled(false);
  EXPECT_TRUE(Build().transparent.empty());
  confetti.SetEnabled(true);
  // With the nine frames before, this makes 1.2 s, past the lifetime of 1 s, and with looping off
  // no new burst follows.
  RunFrames(3, 0.1);
  const SceneDrawList& list = Build();
  EXPECT_EQ(confetti.particleCount(), 0);
  EXPECT_TRUE(list.opaque.empty());
  EXPECT_TRUE(list.transparent.empty());
}

TEST_F(SceneDrawListTest, TheBrokenWallsPiecesShowInItsColourUntilTheyGo) {
  MakeCamera({0, 2, -10});
  const Color brick{0.95f, 0.75f, 0.35f, 1};
  MeshRenderer& wall = Shape("Wall 1", PrimitiveShape::Box, {0, 0, 8}, {8, 3.5f, 0.6f}, Paint("Wall 1", brick));
  wall.SetCenter({0, 1.75f, 0});
  auto& collider = wall.gameObject().AddComponent<engine::BoxCollider>();
  collider.SetCenter({0, 1.75f, 0});
  collider.SetSize({8, 3.5f, 0.6f});
  auto& explodable = wall.gameObject().AddComponent<engine::Explodable>();
  // 4 * 3 * 1 = 12 pieces here and 2 * 1 * 1 = 2 for the bare wall, 14 in all.
  explodable.SetPieceCounts({4, 3, 1});
  explodable.SetPieceLifetime(1);
  // A second wall with no look of its own breaks into white pieces.
  GameObject& bare = world().CreateGameObject("Bare wall");
  bare.transform().SetPosition({0, 0, 20});
  auto& bareExplodable = bare.AddComponent<engine::Explodable>();
  bareExplodable.SetPieceCounts({2, 1, 1});
  bareExplodable.SetPieceLifetime(1);
  ASSERT_EQ(Build().opaque.size(), 1u);  // the whole wall

  explodable.Explode();
  bareExplodable.Explode();
  RunFrames(3);
  const SceneDrawList& list = Build();
  EXPECT_EQ(InColor(list.opaque, brick).size(), 12u);  // the whole is gone, its pieces are here
  EXPECT_EQ(InColor(list.opaque, Color::white()).size(), 2u);
  EXPECT_EQ(list.opaque.size(), 14u);
  for (const engine::Ref<GameObject>& piece : explodable.pieces()) {
    ASSERT_TRUE(piece);
    // The box drawn for a piece is expected to be that of its collider, centre and size, carried
    // by the piece's own transform.
    const auto* box = piece->GetComponent<engine::BoxCollider>();
    const Matrix4x4 want =
        piece->transform().localToWorldMatrix() * Matrix4x4::TRS(box->center(), Quaternion::identity(), box->size());
    const auto found = std::find_if(list.opaque.begin(), list.opaque.end(), [&](const MeshDraw& d) {
      return Vector3::Distance(CenterOf(d), want.GetPosition()) < 1e-4f;
    });
    ASSERT_NE(found, list.opaque.end()) << piece->name();
    EXPECT_EQ(found->mesh, UnitMesh::Box);
    EXPECT_EQ(found->color, brick);
    ExpectSameMatrix(found->model, want, piece->name());
  }
  RunSeconds(1.1);
  EXPECT_TRUE(Build().opaque.empty());
}

TEST_F(SceneDrawListTest, TextMeshesAreCopiedWithTheirPlace) {
  MakeCamera({0, 1, -10});
  GameObject& wall = world().CreateGameObject("Wall");
  wall.transform().SetPosition({1, 0, 8});
  wall.transform().SetEulerAngles({0, 20, 0});
  GameObject& label = Child(wall, "Label", {0, 2.3f, -0.35f});
  auto& text = label.AddComponent<engine::TextMesh>();
  // The tags must arrive in the list as written; Build copies the text without parsing it.
  text.SetText("<b>x</b><color=#FFCC00>3</color>");
  text.SetCharacterSize(1.2f);
  text.SetFontSize(96);
  text.SetColor({1, 1, 0, 1});
  text.SetAnchor(engine::TextAnchor::LowerLeft);
  text.SetAlignment(engine::TextAlignment::Right);
  auto& hidden = Child(wall, "Hidden", {0, 1, 0}).AddComponent<engine::TextMesh>();
  hidden.SetText("not shown");
  hidden.SetEnabled(false);

  const SceneDrawList& list = Build();
  ASSERT_EQ(list.texts.size(), 1u);
  const engine::WorldTextDraw& d = list.texts[0];
  EXPECT_EQ(d.text, "<b>x</b><color=#FFCC00>3</color>");
  ExpectSameMatrix(d.model, label.transform().localToWorldMatrix(), "text");
  EXPECT_FLOAT_EQ(d.characterSize, 1.2f);
  EXPECT_EQ(d.fontSize, 96);
  EXPECT_EQ(d.color, Color(1, 1, 0, 1));
  EXPECT_EQ(d.anchor, engine::TextAnchor::LowerLeft);
  EXPECT_EQ(d.alignment, engine::TextAlignment::Right);
  text.SetText("x4");
  hidden.SetEnabled(true);
  const SceneDrawList& again = Build();
  ASSERT_EQ(again.texts.size(), 2u);
  EXPECT_EQ(again.texts[0].text, "x4");
  EXPECT_EQ(again.texts[1].text, "not shown");
  label.SetActive(false);
  const SceneDrawList& fewer = Build();
  ASSERT_EQ(fewer.texts.size(), 1u);
  // The one text left moves up to index 0, so an index does not stay with one text from build to
  // build.
  EXPECT_EQ(fewer.texts[0].text, "not shown");
}

TEST_F(SceneDrawListTest, ALaterFrameRefillsTheSameStorage) {
  MakeCamera({0, 1, -10});
  // Even i gives alpha 0.5 and odd i gives 1, so ten boxes go to each list.
  for (int i = 0; i < 20; ++i)
    Shape("Box", PrimitiveShape::Box, {static_cast<float>(i), 0, 0}, {1, 1, 1},
          Paint("Box", {1, 1, 1, i % 2 ? 1.0f : 0.5f}));
  // A short text may sit inside the std::string object itself, and its address would then say
  // nothing about a kept buffer.
  world().CreateGameObject("Label").AddComponent<engine::TextMesh>().SetText(
      "a label long enough to need its own storage");
  const SceneDrawList& first = Build();
  // Taken before the second Build, since first and second are the same list. Equal addresses
  // afterwards show that the vectors kept their storage.
  const MeshDraw* opaque = first.opaque.data();
  const MeshDraw* transparent = first.transparent.data();
  const char* text = first.texts.at(0).text.data();
  const SceneDrawList& second = Build();
  EXPECT_EQ(second.opaque.size(), 10u);  // refilled, not added to
  EXPECT_EQ(second.transparent.size(), 10u);
  ASSERT_EQ(second.texts.size(), 1u);
  EXPECT_EQ(second.opaque.data(), opaque);
  EXPECT_EQ(second.transparent.data(), transparent);
  // The string's own buffer has to stay as well, so the old entry must be written over rather than
  // destroyed and built anew.
  EXPECT_EQ(second.texts[0].text.data(), text);

  list_.Clear();
  EXPECT_FALSE(list_.hasCamera);
  EXPECT_TRUE(list_.opaque.empty() && list_.transparent.empty() && list_.texts.empty());
}

}  // namespace
