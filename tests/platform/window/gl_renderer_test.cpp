// The OpenGL renderer under a display (Mesa's llvmpipe under Xvfb in the test run): the scene is
// depth-tested, culled and shaded by face, transparent draws blend in order, the UI's sprites and
// texts land where and as they should, and the image fills the window. Each case draws a small
// list built here and reads the pixels back.

#include "platform/window/gl_renderer.h"

#include <SDL.h>
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/log.h"
#include "platform/render/scene_view.h"
#include "platform/window/font_set.h"
#include "platform/window/png_file.h"
#include "platform/window/sdl_window.h"
#include "tests/support/display_environment.h"

namespace {

using engine::Color;
using engine::GlRenderer;
using engine::MeshDraw;
using engine::Quaternion;
using engine::Rgba8;
using engine::SceneDrawList;
using engine::Screenshot;
using engine::TextAnchor;
using engine::UiDraw;
using engine::UiDrawList;
using engine::UiQuad;
using engine::UiTextDraw;
using engine::UnitMesh;
using engine::Vector2;
using engine::Vector3;

constexpr Color kSky{0.2f, 0.3f, 0.4f, 1};

// The pixels that differ from a background colour, and where they are.
struct Ink {
  int count = 0;
  int minX = 1 << 30, maxX = -1, minY = 1 << 30, maxY = -1;  // screen pixels, y up
  [[nodiscard]] int width() const { return maxX - minX + 1; }
  [[nodiscard]] int height() const { return maxY - minY + 1; }
  [[nodiscard]] float centerX() const { return 0.5f * static_cast<float>(minX + maxX); }
  [[nodiscard]] float centerY() const { return 0.5f * static_cast<float>(minY + maxY); }
};

int Distance(Rgba8 a, Rgba8 b) {
  return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
}

Rgba8 ToRgba8(Color c) {
  const auto byte = [](float v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); };
  return {byte(c.r), byte(c.g), byte(c.b), 255};
}

// x from the left, y from the bottom, as the UI counts.
Rgba8 At(const Screenshot& shot, int x, int y) { return shot.pixel(x, shot.height - 1 - y); }

template <class Keep>
Ink InkOf(const Screenshot& shot, Keep keep) {
  Ink ink;
  for (int row = 0; row < shot.height; ++row)
    for (int x = 0; x < shot.width; ++x) {
      if (!keep(shot.pixel(x, row))) continue;
      const int y = shot.height - 1 - row;
      ++ink.count;
      ink.minX = std::min(ink.minX, x);
      ink.maxX = std::max(ink.maxX, x);
      ink.minY = std::min(ink.minY, y);
      ink.maxY = std::max(ink.maxY, y);
    }
  return ink;
}

Ink InkOn(const Screenshot& shot, Color background) {
  const Rgba8 bg = ToRgba8(background);
  return InkOf(shot, [bg](Rgba8 p) { return Distance(p, bg) > 60; });
}

#define EXPECT_PIXEL(actual, expected, tolerance)                                        \
  do {                                                                                   \
    const Rgba8 a_ = (actual), e_ = (expected);                                          \
    EXPECT_LE(Distance(a_, e_), (tolerance))                                             \
        << "got " << int(a_.r) << "," << int(a_.g) << "," << int(a_.b) << " wanted " << int(e_.r) << "," \
        << int(e_.g) << "," << int(e_.b);                                                \
  } while (false)

// The colour a face of normal n shows under the list's light.
Color Lit(Color c, Vector3 n, const SceneDrawList& scene) {
  const float light = scene.ambient + (1 - scene.ambient) *
                                          std::max(0.0f, Vector3::Dot(n, -scene.lightDirection.normalized()));
  return {c.r * light, c.g * light, c.b * light, 1};
}
Color Mix(Color a, Color b, float t) { return Color::LerpUnclamped(a, b, t); }

SceneDrawList Looking(Vector3 from, Quaternion rotation, float aspect) {
  SceneDrawList s;
  s.hasCamera = true;
  s.view = engine::SceneViewMatrix(from, rotation);
  s.projection = engine::ScenePerspective(60, aspect, 0.3f, 100);
  s.cameraPosition = from;
  s.clearColor = kSky;
  return s;
}

MeshDraw Mesh(UnitMesh mesh, Vector3 at, Vector3 scale, Color color, Quaternion rotation = Quaternion::identity()) {
  return {mesh, engine::Matrix4x4::TRS(at, rotation, scale), color};
}

UiQuad Rect(Vector2 min, Vector2 max, Color color, std::string sprite = "") {
  UiQuad q;
  q.corners = {{{min.x, min.y}, {min.x, max.y}, {max.x, max.y}, {max.x, min.y}}};
  q.color = color;
  q.sprite = std::move(sprite);
  return q;
}

void Add(UiDrawList& ui, UiQuad quad) {
  ui.items.push_back({UiDraw::Kind::Quad, static_cast<std::uint32_t>(ui.quads.size())});
  ui.quads.push_back(std::move(quad));
}
void Add(UiDrawList& ui, UiTextDraw text) {
  ui.items.push_back({UiDraw::Kind::Text, static_cast<std::uint32_t>(ui.texts.size())});
  ui.texts.push_back(std::move(text));
}

UiTextDraw Text(std::string text, Vector2 min, Vector2 max, float size, TextAnchor alignment = TextAnchor::UpperLeft,
                Color color = Color::white()) {
  UiTextDraw t;
  t.text = std::move(text);
  t.min = min;
  t.max = max;
  t.fontSize = size;
  t.color = color;
  t.alignment = alignment;
  return t;
}

class GlRendererTest : public ::testing::Test {
 protected:
  static constexpr int kWindowWidth = 540;
  static constexpr int kWindowHeight = 960;

  static void TearDownTestSuite() {
    renderer_.reset();
    fonts_.reset();
    window_.reset();
  }

  // One window, font set and renderer for the suite: shaders are built once.
  void SetUp() override {
    RUNNER_SKIP_WITHOUT_DISPLAY();
    if (!window_) {
      std::string error;
      window_ = engine::SdlWindow::Open(
          {.title = "gl renderer test", .width = kWindowWidth, .height = kWindowHeight, .hidden = true}, error);
      ASSERT_TRUE(window_) << error;
      fonts_ = engine::FontSet::Open(engine::FontSet::kDefaultRegularFont, engine::FontSet::kDefaultBoldFont, error);
      ASSERT_TRUE(fonts_) << error;
      renderer_ = GlRenderer::Create(*fonts_, error);
      ASSERT_TRUE(renderer_) << error;
    }
    ASSERT_TRUE(renderer_);
  }

  static GlRenderer& renderer() { return *renderer_; }
  static engine::FontSet& fonts() { return *fonts_; }

  // Draws at width x height into the window and reads the frame back.
  static Screenshot Render(const SceneDrawList& scene, const UiDrawList& ui, int width = 160, int height = 120) {
    renderer_->Draw(scene, ui, width, height, window_->width(), window_->height());
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    Screenshot shot;
    EXPECT_TRUE(renderer_->ReadFrame(shot));
    EXPECT_EQ(shot.width, width);
    EXPECT_EQ(shot.height, height);
    Keep(shot);
    return shot;
  }
  // With $RUNNER_TEST_SHOTS naming a folder, every frame read is written there to be looked at.
  static void Keep(const Screenshot& shot) {
    const char* folder = std::getenv("RUNNER_TEST_SHOTS");
    if (folder == nullptr || *folder == '\0') return;
    static int taken = 0;
    const std::string path = std::string(folder) + "/" +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_" +
                             std::to_string(++taken) + ".png";
    std::string error;
    EXPECT_TRUE(engine::WritePng(shot, path, error)) << error;
  }
  static Screenshot RenderUi(const UiDrawList& ui, int width = 320, int height = 120, Color clear = Color::black()) {
    SceneDrawList none;
    none.clearColor = clear;
    return Render(none, ui, width, height);
  }
  // The window's own pixels, as shown (before the swap).
  static Screenshot ReadWindow() {
    Screenshot shot;
    shot.width = window_->width();
    shot.height = window_->height();
    std::vector<std::uint8_t> rows(static_cast<std::size_t>(shot.width) * static_cast<std::size_t>(shot.height) * 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, shot.width, shot.height, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    shot.rgba.resize(rows.size());
    const std::size_t stride = static_cast<std::size_t>(shot.width) * 4;
    for (int y = 0; y < shot.height; ++y)
      std::copy_n(&rows[static_cast<std::size_t>(shot.height - 1 - y) * stride], stride,
                  &shot.rgba[static_cast<std::size_t>(y) * stride]);
    Keep(shot);
    return shot;
  }

  static inline std::unique_ptr<engine::SdlWindow> window_;
  static inline std::unique_ptr<engine::FontSet> fonts_;
  static inline std::unique_ptr<GlRenderer> renderer_;
};

// ---- the scene

TEST_F(GlRendererTest, ABoxShowsTheShadeOfTheFaceTowardTheCameraOverTheClearColour) {
  const Color orange{1, 0.5f, 0.25f, 1};
  struct Case {
    const char* view;
    Vector3 camera;
    Quaternion rotation;
    Vector3 faceNormal;
  };
  const Case cases[] = {
      {"from the front", {0, 0, -5}, Quaternion::identity(), {0, 0, -1}},
      {"from above", {0, 5, 0}, Quaternion::Euler(90, 0, 0), {0, 1, 0}},
      {"from the side the light does not reach", {-5, 0, 0}, Quaternion::Euler(0, 90, 0), {-1, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.view);
    SceneDrawList scene = Looking(c.camera, c.rotation, 160.0f / 120.0f);
    scene.opaque.push_back(Mesh(UnitMesh::Box, {0, 0, 0}, {1, 1, 1}, orange));
    const Screenshot shot = Render(scene, {});
    EXPECT_PIXEL(At(shot, 80, 60), ToRgba8(Lit(orange, c.faceNormal, scene)), 3);
    EXPECT_PIXEL(At(shot, 2, 2), ToRgba8(kSky), 1);
    EXPECT_PIXEL(At(shot, 157, 117), ToRgba8(kSky), 1);
    EXPECT_EQ(At(shot, 80, 60).a, 255);
  }
}

TEST_F(GlRendererTest, WithoutACameraOnlyTheClearColourAndTheUiAreDrawn) {
  SceneDrawList scene = Looking({0, 0, -5}, Quaternion::identity(), 160.0f / 120.0f);
  scene.hasCamera = false;
  scene.opaque.push_back(Mesh(UnitMesh::Box, {0, 0, 0}, {3, 3, 3}, Color::red()));
  UiDrawList ui;
  Add(ui, Rect({0, 0}, {20, 20}, Color::green()));
  const Screenshot shot = Render(scene, ui);
  EXPECT_PIXEL(At(shot, 80, 60), ToRgba8(kSky), 1);
  EXPECT_PIXEL(At(shot, 10, 10), ToRgba8(Color::green()), 1);
}

// A camera inside a closed mesh sees only its back faces, which are culled, so the sky shows;
// a mirrored object (negative scale) winds the other way and must be culled the same. A plane is
// drawn from both sides.
TEST_F(GlRendererTest, BackFacesAreCulledWhateverTheHandednessButAPlaneShowsFromBothSides) {
  const Color red = Color::red();
  for (const Vector3 scale : {Vector3{4, 4, 4}, Vector3{-4, 4, 4}}) {
    SCOPED_TRACE(scale.x);
    for (const UnitMesh mesh : {UnitMesh::Box, UnitMesh::Sphere, UnitMesh::Cylinder}) {
      SCOPED_TRACE(static_cast<int>(mesh));
      SceneDrawList scene = Looking({0, 0, 0}, Quaternion::identity(), 160.0f / 120.0f);
      scene.opaque.push_back(Mesh(mesh, {0, 0, 0}, scale, red));
      EXPECT_PIXEL(At(Render(scene, {}), 80, 60), ToRgba8(kSky), 1);
      // And from outside it shows.
      scene = Looking({0, 0, -8}, Quaternion::identity(), 160.0f / 120.0f);
      scene.opaque.push_back(Mesh(mesh, {0, 0, 0}, scale, red));
      EXPECT_GT(At(Render(scene, {}), 80, 60).r, 100);
    }
  }
  struct Case {
    const char* side;
    Vector3 camera;
    Quaternion rotation;
    Vector3 seenNormal;
  };
  for (const Case& c : {Case{"above", {0, 5, 0}, Quaternion::Euler(90, 0, 0), {0, 1, 0}},
                        Case{"below", {0, -5, 0}, Quaternion::Euler(-90, 0, 0), {0, -1, 0}}}) {
    SCOPED_TRACE(c.side);
    SceneDrawList scene = Looking(c.camera, c.rotation, 160.0f / 120.0f);
    scene.opaque.push_back(Mesh(UnitMesh::Plane, {0, 0, 0}, {4, 1, 4}, red));
    EXPECT_PIXEL(At(Render(scene, {}), 80, 60), ToRgba8(Lit(red, c.seenNormal, scene)), 3);
  }
}

// Two long boxes seen from above, tilted opposite ways through each other: on the left one is
// nearer, on the right the other. No order of whole boxes draws this; the depth buffer does.
TEST_F(GlRendererTest, BoxesThatCrossInDepthEachShowTheirNearerPart) {
  SceneDrawList scene = Looking({0, 10, 0}, Quaternion::Euler(90, 0, 0), 160.0f / 120.0f);
  const Vector3 longThin{14, 0.3f, 1.5f};  // longer than the view is wide: no ends in sight
  scene.opaque.push_back(Mesh(UnitMesh::Box, {0, 0, 0}, longThin, Color::red(), Quaternion::Euler(0, 0, 15)));
  scene.opaque.push_back(Mesh(UnitMesh::Box, {0, 0, 0}, longThin, Color::blue(), Quaternion::Euler(0, 0, -15)));
  for (int order = 0; order < 2; ++order) {
    SCOPED_TRACE(order);
    const Screenshot shot = Render(scene, {});
    const Rgba8 left = At(shot, 50, 60), right = At(shot, 110, 60);
    // Rising to the right (+x up), the red box is nearer the camera there.
    EXPECT_GT(left.b, 100);
    EXPECT_LT(left.r, 30);
    EXPECT_GT(right.r, 100);
    EXPECT_LT(right.b, 30);
    std::swap(scene.opaque[0], scene.opaque[1]);
  }
}

TEST_F(GlRendererTest, TransparentDrawsBlendWithWhatIsBehindAndHideBehindWhatIsNearer) {
  const Color glass{1, 0, 0, 0.5f}, wall = Color::green();
  struct Case {
    const char* name;
    float glassZ;  // the wall stands at z = 1, the camera at z = -5
    float redShare;
  };
  for (const Case& c : {Case{"glass in front", -1, 0.5f}, Case{"glass behind", 3, 0}}) {
    SCOPED_TRACE(c.name);
    SceneDrawList scene = Looking({0, 0, -5}, Quaternion::identity(), 160.0f / 120.0f);
    scene.opaque.push_back(Mesh(UnitMesh::Box, {0, 0, 1}, {4, 4, 0.5f}, wall));
    scene.transparent.push_back(Mesh(UnitMesh::Box, {0, 0, c.glassZ}, {1, 1, 1}, glass));
    const Screenshot shot = Render(scene, {});
    const Color front = Lit({1, 0, 0, 1}, {0, 0, -1}, scene), back = Lit(wall, {0, 0, -1}, scene);
    EXPECT_PIXEL(At(shot, 80, 60), ToRgba8(Mix(back, front, c.redShare)), 3);
    EXPECT_EQ(At(shot, 80, 60).a, 255);
  }
}

// Transparent draws keep their order, and none writes depth, so the farther one drawn last still
// tints the nearer one.
TEST_F(GlRendererTest, TransparentDrawsAreDrawnInTheListsOrderWithoutWritingDepth) {
  SceneDrawList scene = Looking({0, 0, -5}, Quaternion::identity(), 160.0f / 120.0f);
  scene.transparent.push_back(Mesh(UnitMesh::Box, {0, 0, 0}, {1, 1, 1}, {1, 0, 0, 0.5f}));
  scene.transparent.push_back(Mesh(UnitMesh::Box, {0, 0, 2}, {3, 3, 1}, {0, 0, 1, 0.5f}));
  const Screenshot shot = Render(scene, {});
  const Color sky = kSky;
  const Color red = Lit(Color::red(), {0, 0, -1}, scene), blue = Lit(Color::blue(), {0, 0, -1}, scene);
  EXPECT_PIXEL(At(shot, 80, 60), ToRgba8(Mix(Mix(sky, red, 0.5f), blue, 0.5f)), 3);
}

TEST_F(GlRendererTest, TextInTheWorldIsPlacedByItsAnchorAndSizedByItsCharacterSize) {
  const auto draw = [&](TextAnchor anchor, float characterSize, std::string text = "AB") {
    SceneDrawList scene = Looking({0, 0, -10}, Quaternion::identity(), 1);
    engine::WorldTextDraw t;
    t.text = std::move(text);
    t.characterSize = characterSize;
    t.fontSize = 64;
    t.color = Color::white();
    t.anchor = anchor;
    scene.texts.push_back(t);
    return Render(scene, {}, 200, 200);
  };
  const Ink lowerLeft = InkOn(draw(TextAnchor::LowerLeft, 1), kSky);
  const Ink upperRight = InkOn(draw(TextAnchor::UpperRight, 1), kSky);
  const Ink centred = InkOn(draw(TextAnchor::MiddleCenter, 1), kSky);
  const Ink twice = InkOn(draw(TextAnchor::MiddleCenter, 2), kSky);
  ASSERT_GT(lowerLeft.count, 0);
  ASSERT_GT(upperRight.count, 0);
  // The anchor point is the image's middle (100, 100).
  EXPECT_GE(lowerLeft.minX, 98);
  EXPECT_GE(lowerLeft.minY, 98);
  EXPECT_LE(upperRight.maxX, 102);
  EXPECT_LE(upperRight.maxY, 102);
  EXPECT_NEAR(centred.centerX(), 100, 3);
  EXPECT_NEAR(static_cast<float>(twice.height()) / static_cast<float>(centred.height()), 2.0f, 0.15f);
  EXPECT_NEAR(static_cast<float>(twice.width()) / static_cast<float>(centred.width()), 2.0f, 0.15f);
  // One line of characterSize 1 seen from 10 units with a 60 degree view of 200 pixels:
  // 200 / (2 * 10 * tan 30) = 17.3 pixels a unit; capitals are about three quarters of a line.
  EXPECT_NEAR(centred.height(), 17.3f * 0.73f, 3);

  // It reads from left to right as the camera sees it, not mirrored.
  const Screenshot shot = draw(TextAnchor::MiddleCenter, 2, "<color=#FF0000>A</color><color=#00FF00>B</color>");
  const Ink red = InkOf(shot, [](Rgba8 p) { return p.r > 150 && p.g < 80; });
  const Ink green = InkOf(shot, [](Rgba8 p) { return p.g > 150 && p.r < 80; });
  ASSERT_GT(red.count, 0);
  ASSERT_GT(green.count, 0);
  EXPECT_LT(red.centerX(), green.centerX());
}

// ---- the UI

TEST_F(GlRendererTest, UiQuadsGoOverTheSceneInTheListsOrderFromTheLowerLeft) {
  SceneDrawList scene = Looking({0, 0, -5}, Quaternion::identity(), 160.0f / 120.0f);
  scene.opaque.push_back(Mesh(UnitMesh::Box, {0, 0, 0}, {2, 2, 2}, Color::red()));
  UiDrawList ui;
  Add(ui, Rect({60, 40}, {100, 80}, Color::green()));          // over the box
  Add(ui, Rect({90, 40}, {100, 50}, {0, 0, 1, 0.5f}));          // half over the green
  Add(ui, Rect({0, 0}, {10, 10}, Color::white()));               // the lower-left corner
  const Screenshot shot = Render(scene, ui);
  EXPECT_PIXEL(At(shot, 80, 60), ToRgba8(Color::green()), 1);
  EXPECT_PIXEL(At(shot, 95, 45), ToRgba8(Mix(Color::green(), Color::blue(), 0.5f)), 2);
  EXPECT_PIXEL(At(shot, 5, 5), ToRgba8(Color::white()), 1);
  EXPECT_PIXEL(At(shot, 5, 115), ToRgba8(kSky), 1);
  EXPECT_EQ(At(shot, 95, 45).a, 255);
}

// A bar cut to half by its fill amount shows its left half: the rounded left end and a square
// cut on the right, not the whole pill squeezed into half the width.
TEST_F(GlRendererTest, AQuadCutByItsFillShowsPartOfTheSpriteNotTheWholeSqueezed) {
  const Color gold{1, 0.85f, 0.25f, 1};
  UiQuad bar = Rect({20, 40}, {120, 80}, gold, "Bar");  // the left half of a 200 x 40 bar
  bar.uvs = {{{0, 0}, {0, 1}, {0.5f, 1}, {0.5f, 0}}};
  UiDrawList ui;
  Add(ui, bar);
  const Screenshot shot = RenderUi(ui, 240, 120);
  EXPECT_PIXEL(At(shot, 70, 60), ToRgba8(gold), 1);
  EXPECT_PIXEL(At(shot, 21, 41), ToRgba8(Color::black()), 1);    // the rounded end's corner
  EXPECT_PIXEL(At(shot, 118, 78), ToRgba8(gold), 1);             // the cut, square
  EXPECT_PIXEL(At(shot, 122, 60), ToRgba8(Color::black()), 1);   // nothing past the cut
}

TEST_F(GlRendererTest, TheSelectedButtonIsBrighterWithAWhiteRingAndBothAreRounded) {
  const Color blue{0.2f, 0.72f, 1, 1};
  UiDrawList ui;
  Add(ui, Rect({10, 10}, {110, 110}, blue, "Button"));
  Add(ui, Rect({130, 10}, {230, 110}, blue, "ButtonSelected"));
  const Screenshot shot = RenderUi(ui, 240, 120);
  const Rgba8 plainEdge = At(shot, 60, 14), selectedEdge = At(shot, 180, 14);   // 4 px inside the bottom edge
  const Rgba8 plainMiddle = At(shot, 60, 60), selectedMiddle = At(shot, 180, 60);
  EXPECT_PIXEL(plainEdge, ToRgba8(blue), 1);
  EXPECT_PIXEL(selectedEdge, ToRgba8(Color::white()), 2);
  EXPECT_PIXEL(plainMiddle, ToRgba8(blue), 1);
  EXPECT_GT(selectedMiddle.r, plainMiddle.r + 20);
  EXPECT_GE(selectedMiddle.b, plainMiddle.b);
  EXPECT_PIXEL(At(shot, 11, 11), ToRgba8(Color::black()), 1);
  EXPECT_PIXEL(At(shot, 131, 11), ToRgba8(Color::black()), 1);
}

// Every sprite the game's images name is a shape (it leaves some of its quad empty); the figures
// widen from skinny to fat; a name the table does not know is the plain rectangle.
TEST_F(GlRendererTest, EachSpriteNameDrawsItsShape) {
  const auto drawn = [&](const std::string& sprite) {
    UiDrawList ui;
    Add(ui, Rect({10, 10}, {110, 110}, Color::white(), sprite));
    return InkOn(RenderUi(ui, 120, 120), Color::black());
  };
  const int whole = 100 * 100;
  for (const char* sprite :
       {"Button", "ButtonSelected", "Bar", "Hand", "SkinnyWhite", "FitWhite", "FatWhite", "Coin", "Arrow", "Gauge"}) {
    SCOPED_TRACE(sprite);
    const Ink ink = drawn(sprite);
    EXPECT_GT(ink.count, whole / 20);
    EXPECT_LT(ink.count, whole * 98 / 100);
  }
  EXPECT_EQ(drawn("").count, whole);
  EXPECT_EQ(drawn("NoSuchSprite").count, whole);
  const int skinny = drawn("SkinnyWhite").count, fit = drawn("FitWhite").count, fat = drawn("FatWhite").count;
  EXPECT_LT(skinny * 5 / 4, fit);
  EXPECT_LT(fit * 5 / 4, fat);
}

TEST_F(GlRendererTest, TextIsPlacedInItsRectangleByItsAlignment) {
  const Vector2 min{20, 10}, max{300, 110};
  struct Case {
    TextAnchor alignment;
    float column;  // 0 left, 0.5 centre, 1 right
    float row;     // 0 lower, 0.5 middle, 1 upper
  };
  const Case cases[] = {
      {TextAnchor::UpperLeft, 0, 1},    {TextAnchor::UpperCenter, 0.5f, 1}, {TextAnchor::UpperRight, 1, 1},
      {TextAnchor::MiddleLeft, 0, 0.5f}, {TextAnchor::MiddleCenter, 0.5f, 0.5f}, {TextAnchor::LowerRight, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.alignment));
    UiDrawList ui;
    Add(ui, Text("Hello", min, max, 24, c.alignment));
    const Ink ink = InkOn(RenderUi(ui), Color::black());
    ASSERT_GT(ink.count, 50);
    EXPECT_GE(ink.minX, 20);
    EXPECT_LE(ink.maxX, 300);
    if (c.column == 0) { EXPECT_LE(ink.minX, 24); }
    if (c.column == 1) { EXPECT_GE(ink.maxX, 296); }
    if (c.column == 0.5f) { EXPECT_NEAR(ink.centerX(), 160, 3); }
    // The ink sits inside the line's box: its top a few pixels under the line's top, its bottom
    // on the baseline above the descent.
    if (c.row == 1) { EXPECT_NEAR(ink.maxY, 110 - 4, 4); }
    if (c.row == 0) { EXPECT_NEAR(ink.minY, 10 + 6, 4); }
    if (c.row == 0.5f) { EXPECT_NEAR(ink.centerY(), 60 + 1, 4); }
  }
}

TEST_F(GlRendererTest, RichTextRunsShowTheirColourSizeAndWeight) {
  const auto ink = [&](const std::string& text, auto keep) {
    UiDrawList ui;
    Add(ui, Text(text, {10, 10}, {310, 110}, 20));
    return InkOf(RenderUi(ui), keep);
  };
  const auto white = [](Rgba8 p) { return p.r > 150 && p.g > 150 && p.b > 150; };
  const auto green = [](Rgba8 p) { return p.g > 150 && p.r < 80 && p.b < 80; };
  const auto any = [](Rgba8 p) { return p.r > 60 || p.g > 60 || p.b > 60; };

  const Ink mixedWhite = ink("AB<color=#00FF00>CD</color>", white);
  const Ink mixedGreen = ink("AB<color=#00FF00>CD</color>", green);
  ASSERT_GT(mixedWhite.count, 20);
  ASSERT_GT(mixedGreen.count, 20);
  EXPECT_LT(mixedWhite.maxX, mixedGreen.minX + 2);

  const Ink small = ink("A", any), big = ink("<size=40>A</size>", any);
  EXPECT_NEAR(static_cast<float>(big.height()) / static_cast<float>(small.height()), 2.0f, 0.2f);
  // Runs of a line share a baseline: the small letter stands on the big one's line.
  const Ink both = ink("<size=40>A</size>A", any);
  EXPECT_NEAR(both.height(), big.height(), 1);

  const Ink regular = ink("Hello", any), bold = ink("<b>Hello</b>", any);
  EXPECT_GT(bold.count, regular.count * 115 / 100);
}

TEST_F(GlRendererTest, TextWrapsAtTheRectanglesWidthAndBreaksAtNewlines) {
  const auto ink = [&](const std::string& text, float width) {
    UiDrawList ui;
    Add(ui, Text(text, {10, 0}, {10 + width, 120}, 16));
    return InkOn(RenderUi(ui), Color::black());
  };
  const Ink line = ink("one two three four five", 300);
  const Ink wrapped = ink("one two three four five", 90);
  const Ink broken = ink("one\ntwo", 300);
  EXPECT_GT(line.width(), 150);
  EXPECT_LE(wrapped.maxX, 10 + 90);
  EXPECT_GT(wrapped.height(), 2 * line.height());
  EXPECT_GT(broken.height(), line.height() * 3 / 2);
}

// ---- the window and the steady state

TEST_F(GlRendererTest, TheImageIsScaledToFillTheWindow) {
  UiDrawList ui;
  Add(ui, Rect({0, 0}, {135, 480}, Color::red()));  // the left half of a 270 x 480 frame
  SceneDrawList none;
  none.clearColor = Color::blue();
  const Screenshot frame = Render(none, ui, 270, 480);
  EXPECT_PIXEL(At(frame, 100, 240), ToRgba8(Color::red()), 1);
  const Screenshot shown = ReadWindow();
  ASSERT_EQ(shown.width, kWindowWidth);
  ASSERT_EQ(shown.height, kWindowHeight);
  for (const int y : {2, 480, 957}) {
    EXPECT_PIXEL(At(shown, 2, y), ToRgba8(Color::red()), 1);
    EXPECT_PIXEL(At(shown, 265, y), ToRgba8(Color::red()), 1);
    EXPECT_PIXEL(At(shown, 275, y), ToRgba8(Color::blue()), 1);
    EXPECT_PIXEL(At(shown, 537, y), ToRgba8(Color::blue()), 1);
  }
}

TEST_F(GlRendererTest, AFrameOfManyBoxesIsACallPerMeshAndTheSteadyStateMakesNoTextures) {
  SceneDrawList scene = Looking({0, 10, -20}, Quaternion::Euler(25, 0, 0), 160.0f / 120.0f);
  for (int i = 0; i < 300; ++i)
    scene.opaque.push_back(Mesh(i % 3 == 0 ? UnitMesh::Sphere : UnitMesh::Box,
                                {static_cast<float>(i % 20) - 10, 0, static_cast<float>(i / 20) * 2}, {0.8f, 0.8f, 0.8f},
                                Color::white()));
  UiDrawList ui;
  Add(ui, Text("LEVEL 1", {0, 80}, {160, 120}, 20, TextAnchor::UpperCenter));
  Add(ui, Rect({0, 0}, {40, 40}, Color::white(), "Button"));
  Add(ui, Text("12", {120, 80}, {160, 120}, 20, TextAnchor::UpperRight));
  (void)Render(scene, ui);
  const std::size_t made = renderer().textCache().TexturesMade();
  for (int frame = 0; frame < 5; ++frame) (void)Render(scene, ui);
  EXPECT_EQ(renderer().textCache().TexturesMade(), made);
  EXPECT_EQ(renderer().lastFrame().sceneCalls, 2);
  EXPECT_EQ(renderer().lastFrame().uiQuads, 3);
  EXPECT_LE(renderer().lastFrame().uiCalls, 2);
}

// A coin counter that changes every frame: old values' textures go, so the cache stays bounded
// and textures are reused instead of made.
TEST_F(GlRendererTest, TextsThatChangeEveryFrameDoNotGrowTheCacheWithoutBound) {
  const std::size_t madeBefore = renderer().textCache().TexturesMade();
  for (int frame = 0; frame < 400; ++frame) {
    UiDrawList ui;
    Add(ui, Text(std::to_string(frame), {0, 0}, {64, 32}, 14));
    (void)Render({}, ui, 64, 32);
  }
  EXPECT_LE(renderer().textCache().BlockCount(), engine::GlTextCache::kFramesKept + 2);
  EXPECT_LE(renderer().textCache().TexturesMade() - madeBefore,
            engine::GlTextCache::kFramesKept + 70);  // what is kept, plus the spare textures
}

TEST_F(GlRendererTest, BadItemsAreSkippedWithALineAndTheRestIsDrawn) {
  engine::LogCapture log;
  UiDrawList ui;
  Add(ui, Rect({0, 0}, {20, 20}, Color::green()));
  ui.items.push_back({UiDraw::Kind::Text, 7});   // no such text
  ui.items.push_back({UiDraw::Kind::Quad, 99});  // no such quad
  UiTextDraw nan = Text("x", {0, 0}, {20, 20}, NAN);
  nan.scale = INFINITY;
  Add(ui, nan);
  Add(ui, Rect({30, 0}, {30, 20}, Color::green()));  // no area
  const Screenshot shot = RenderUi(ui, 64, 32);
  EXPECT_PIXEL(At(shot, 10, 10), ToRgba8(Color::green()), 1);
  EXPECT_EQ(log.CountContaining("points past its list"), 1u);
}

TEST_F(GlRendererTest, ARendererNeedsACurrentContext) {
  SDL_GLContext context = SDL_GL_GetCurrentContext();
  ASSERT_NE(context, nullptr);
  ASSERT_EQ(SDL_GL_MakeCurrent(window_->handle(), nullptr), 0) << SDL_GetError();
  std::string error;
  EXPECT_EQ(GlRenderer::Create(fonts(), error), nullptr);
  EXPECT_NE(error.find("OpenGL context"), std::string::npos) << error;
  ASSERT_EQ(SDL_GL_MakeCurrent(window_->handle(), context), 0) << SDL_GetError();
}

}  // namespace
