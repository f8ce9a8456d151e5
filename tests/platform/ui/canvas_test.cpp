// Canvas: a root canvas is the screen, and the draw order that rendering and raycasts share.

#include "platform/ui/canvas.h"

#include <gtest/gtest.h>

#include "tests/support/expect_near.h"

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "platform/ui/text.h"
#include "tests/support/ui_helpers.h"

namespace {

using engine::Canvas;
using engine::Graphic;
using engine::Image;
using engine::LogType;
using engine::RectTransform;
using engine::Screen;
using engine::Vector3;

// Checks where canvases lie on the screen, in what order their graphics are drawn and which points
// hit them. A test builds canvases and rectangles through the fixture, changes the screen or a
// setting, then reads back world corners, names in draw order or button clicks. Steps within a
// test share the screen size and the log, so later expectations build on what earlier steps left
// behind. This wrapper fixes the type to Vector3, so expected points can be written as plain
// braces.
void ExpectNear(Vector3 a, Vector3 b, float eps = 1e-3f) { testing_support::ExpectNear(a, b, eps); }

class CanvasTest : public testing_support::UiFixture {
 protected:
  // Asks the world afresh on each call, so a list taken after a change shows it. Graphics are told
  // apart by name alone, so a test must name them differently.
  std::vector<std::string> DrawOrder() {
    std::vector<std::string> names;
    for (Graphic* g : Canvas::GraphicsInDrawOrder(world())) names.push_back(g->name());
    return names;
  }
};

TEST_F(CanvasTest, RootCanvasCoversTheScreenAndFollowsIt) {
  // Under a plain parent that is moved, turned and scaled, the canvas still is the screen.
  auto& holder = world().CreateGameObject("UI").transform();
  holder.SetPosition({7, -3, 2});
  holder.SetLocalScale({2, 2, 2});
  holder.SetEulerAngles({0, 0, 15});
  Canvas& canvas = MakeCanvas();
  // With false the layout values are kept, not the place on screen, so the corners below come out
  // right only if the canvas itself cancels the holder's move, turn and scale.
  canvas.transform().SetParent(&holder, false);
  Canvas& plain = MakeCanvas("Plain");
  for (Canvas* c : {&canvas, &plain}) {
    SCOPED_TRACE(c->name());
    // Going to 1080 x 1920 first makes the next call a real change in the second round too, when
    // the screen already is 720 x 1280.
    Screen::SetResolution(1080, 1920, true);
    Screen::SetResolution(720, 1280, true);  // a change reaches every live canvas at once
    const auto corners = c->rectTransform()->GetWorldCorners();
    ExpectNear(corners[0], {0, 0, 0});
    ExpectNear(corners[2], {720, 1280, 0});
  }

  // A nested canvas is laid out like any rectangle.
  RectTransform& inner = MakeRect(*plain.rectTransform(), "Inner", {10, 20}, {100, 50});
  Canvas& nested = inner.gameObject().AddComponent<Canvas>();
  EXPECT_FALSE(nested.isRootCanvas());
  EXPECT_EQ(nested.rootCanvas(), &plain);
  backend().SetDisplay({1440, 2560, 560});
  // Only the root grows with the display: Inner still spans 10 to 10 + 100 and 20 to 20 + 50.
  ExpectNear(inner.GetWorldCorners()[0], {10, 20, 0});
  ExpectNear(inner.GetWorldCorners()[2], {110, 70, 0});
  ExpectNear(plain.rectTransform()->GetWorldCorners()[2], {1440, 2560, 0});
}

TEST_F(CanvasTest, DrawOrderIsSortingOrderThenHierarchy) {
  Canvas& front = MakeCanvas("Front", 5);
  Canvas& back = MakeCanvas("Back", 0);
  Canvas& tie = MakeCanvas("Tie", 5);  // same order as Front, made later: drawn after it
  MakeImage(*tie.rectTransform(), "tie.a", {0, 0}, {10, 10});
  Image& panel = MakeImage(*front.rectTransform(), "front.panel", {0, 0}, {10, 10});
  MakeImage(panel.transform(), "front.panel.child", {0, 0}, {10, 10});
  MakeImage(*front.rectTransform(), "front.sibling", {0, 0}, {10, 10});
  MakeImage(*back.rectTransform(), "back.a", {0, 0}, {10, 10});
  Image& lifted = MakeImage(*back.rectTransform(), "back.lifted", {0, 0}, {10, 10});
  MakeImage(lifted.transform(), "back.lifted.child", {0, 0}, {10, 10});
  auto& liftedCanvas = lifted.gameObject().AddComponent<Canvas>();
  liftedCanvas.SetSortingOrder(10);
  // The order 10 counts only while overriding is on; it takes back.lifted and its child out of
  // Back (order 0) and puts them after both canvases of order 5.
  liftedCanvas.SetOverrideSorting(true);
  // Within a canvas the walk is depth first: a parent, then its children, then the parent's next
  // sibling.
  EXPECT_EQ(DrawOrder(), (std::vector<std::string>{"back.a", "front.panel", "front.panel.child", "front.sibling",
                                                    "tie.a", "back.lifted", "back.lifted.child"}));

  // Sibling order and sorting orders are read at the time of asking.
  panel.transform().SetAsLastSibling();
  back.SetSortingOrder(7);
  liftedCanvas.SetOverrideSorting(false);
  // The panel moved together with its child. Back, now 7, follows the two canvases of order 5, and
  // back.lifted is drawn at its place in Back again, its own 10 ignored.
  EXPECT_EQ(DrawOrder(), (std::vector<std::string>{"front.sibling", "front.panel", "front.panel.child", "tie.a",
                                                    "back.a", "back.lifted", "back.lifted.child"}));
}

TEST_F(CanvasTest, HiddenThingsAreNotDrawn) {
  Canvas& canvas = MakeCanvas();
  Image& off = MakeImage(*canvas.rectTransform(), "off", {0, 0}, {10, 10});
  Image& group = MakeImage(*canvas.rectTransform(), "group", {0, 0}, {10, 10});
  MakeImage(group.transform(), "group.child", {0, 0}, {10, 10});
  Image& sub = MakeImage(*canvas.rectTransform(), "sub", {0, 0}, {10, 10});
  MakeImage(sub.transform(), "sub.child", {0, 0}, {10, 10});
  // This canvas sits on the same object as the image sub, so disabling it has to hide that image
  // as well as sub.child.
  auto& subCanvas = sub.gameObject().AddComponent<Canvas>();
  MakeImage(*canvas.rectTransform(), "shown", {0, 0}, {10, 10});
  auto& plainObject = world().CreateGameObject("plain");
  plainObject.transform().SetParent(canvas.rectTransform());
  plainObject.AddComponent<engine::Text>();
  EXPECT_TRUE(log().Has(LogType::Error,
                        "Graphic: 'plain' has no RectTransform, so it is not drawn and catches no pointer; make its "
                        "object with CreateGameObject<RectTransform>"));

  // Three ways to hide, at three levels: the image alone, an object with its child, and a nested
  // canvas with what it holds.
  off.SetEnabled(false);
  group.gameObject().SetActive(false);
  subCanvas.SetEnabled(false);
  EXPECT_EQ(DrawOrder(), (std::vector<std::string>{"shown"}));

  canvas.SetEnabled(false);
  EXPECT_TRUE(DrawOrder().empty());

  // A canvas on a plain transform cannot be the screen: it says so and draws nothing.
  auto& wrong = world().CreateGameObject("WrongCanvas");
  wrong.AddComponent<Canvas>();
  EXPECT_EQ(log().CountContaining("Canvas: 'WrongCanvas' has no RectTransform"), 1u);
  EXPECT_TRUE(DrawOrder().empty());
}

TEST_F(CanvasTest, AReferenceResolutionScalesTheRootCanvasToFitTheScreen) {
  Canvas& canvas = MakeCanvas();
  canvas.SetReferenceResolution({1080, 1920});
  RectTransform& rt = *canvas.rectTransform();
  // Laid out for the phone: a title at the top centre and a box at the lower left.
  auto& title = static_cast<RectTransform&>(world().CreateGameObject<RectTransform>("Title").transform());
  title.SetParent(&rt, false);
  title.SetAnchorMin({0.5f, 1});
  title.SetAnchorMax({0.5f, 1});
  title.SetSizeDelta({700, 110});
  // The pivot is left at its default, the middle, so the title's centre is 90 below the top edge
  // and the title reaches from 145 to 35 below it.
  title.SetAnchoredPosition({0, -90});
  RectTransform& box = MakeRect(rt, "Box", {100, 100}, {200, 50});

  struct Case {
    const char* what;
    int width, height;
    float scale;
  };
  // The expected scale is the smaller of width / 1080 and height / 1920: 1280 x 720 gives 1.185
  // and 0.375, so 0.375; 1080 x 2400 gives 1 and 1.25, so 1.
  const Case cases[] = {
      {"the phone", 1080, 1920, 1},
      {"a smaller phone", 540, 960, 0.5f},
      {"a taller phone: wider than needed", 1080, 2400, 1},
      {"a bigger phone", 1440, 2560, 4.0f / 3},
      {"landscape: the height decides", 1280, 720, 0.375f},
      {"a square", 1000, 1000, 1000.0f / 1920},
      {"tiny", 8, 8, 8.0f / 1920},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Screen::SetResolution(c.width, c.height, true);
    const float w = static_cast<float>(c.width), h = static_cast<float>(c.height), s = c.scale;
    // Float error grows with the coordinates, so the tolerance does too: 1.28 pixels at width
    // 1280, 0.008 at width 8.
    const float eps = 1e-3f * std::max(1.0f, w);
    // The rectangle is in canvas units: 1280 x 720 at scale 0.375 is about 3413 x 1920.
    EXPECT_NEAR(rt.rect().width, w / s, 1e-2f * (w / s));
    EXPECT_NEAR(rt.rect().height, h / s, 1e-2f * (h / s));
    ExpectNear(rt.localScale(), {s, s, 1}, 1e-5f);
    ExpectNear(rt.GetWorldCorners()[0], {0, 0, 0}, eps);
    ExpectNear(rt.GetWorldCorners()[2], {w, h, 0}, eps);
    // The whole reference area fits: its elements keep their places at the canvas scale.
    ExpectNear(title.GetWorldCorners()[0], {w / 2 - 350 * s, h - 145 * s, 0}, eps);
    ExpectNear(title.GetWorldCorners()[2], {w / 2 + 350 * s, h - 35 * s, 0}, eps);
    ExpectNear(box.GetWorldCorners()[0], {100 * s, 100 * s, 0}, eps);
    ExpectNear(box.GetWorldCorners()[2], {300 * s, 150 * s, 0}, eps);
  }

  // Zero: one unit is a pixel again, at once.
  canvas.SetReferenceResolution({0, 0});
  EXPECT_EQ(rt.localScale(), Vector3(1, 1, 1));
  // The screen is still 8 x 8 from the last row of the table, so a row added after it changes this
  // line.
  ExpectNear(rt.GetWorldCorners()[2], {8, 8, 0});

  // A nested canvas does not scale on its own.
  canvas.SetReferenceResolution({1080, 1920});
  Screen::SetResolution(540, 960, true);
  auto& nested = box.gameObject().AddComponent<Canvas>();
  nested.SetReferenceResolution({100, 100});
  // The root's scale of 0.5 gives 300 x 0.5 and 150 x 0.5; the nested canvas's own reference of
  // 100 x 100 has no effect.
  ExpectNear(box.GetWorldCorners()[2], {150, 75, 0});
}

TEST_F(CanvasTest, ReferenceResolutionsThatAreNoSizesAreRefused) {
  Canvas& canvas = MakeCanvas();
  canvas.SetReferenceResolution({1080, 1920});
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // A single zero is refused, although two zeros together are accepted and switch the scaling off.
  for (engine::Vector2 bad : {engine::Vector2{-1080, 1920}, engine::Vector2{0, 1920}, engine::Vector2{1080, 0},
                              engine::Vector2{nan, 1920}, engine::Vector2{1080, inf}}) {
    SCOPED_TRACE(testing::Message() << bad);
    // Emptied for each value, so the count of one below belongs to this value alone.
    log().Clear();
    canvas.SetReferenceResolution(bad);
    EXPECT_EQ(canvas.referenceResolution(), engine::Vector2(1080, 1920));
    EXPECT_EQ(log().CountContaining("Canvas: 'Canvas' ignores the reference resolution"), 1u);
  }
}

TEST_F(CanvasTest, PointersHitWhatTheyTouchOnAScaledCanvas) {
  // Landscape, scale 0.375: the body-state button of the phone's layout, 300 units square at
  // the bottom centre, left of the middle, is 112.5 pixels square around (512.5, 93.75).
  Screen::SetResolution(1280, 720, true);
  Canvas& canvas = MakeCanvas();
  canvas.SetReferenceResolution({1080, 1920});
  auto& rt = static_cast<RectTransform&>(world().CreateGameObject<RectTransform>("Skinny").transform());
  rt.SetParent(canvas.rectTransform(), false);
  rt.SetAnchorMin({0.5f, 0});
  rt.SetAnchorMax({0.5f, 0});
  rt.SetSizeDelta({300, 300});
  // In pixels the centre is 640 - 340 x 0.375 = 512.5 across and 250 x 0.375 = 93.75 up; with a
  // half size of 56.25 the button covers 456.25 to 568.75 and 37.5 to 150.
  rt.SetAnchoredPosition({-340, 250});
  // The raycast looks at graphics, so the button needs this image on its object to be hit.
  rt.gameObject().AddComponent<Image>();
  auto& button = rt.gameObject().AddComponent<engine::Button>();
  int clicks = 0;
  button.AddListener([&] { ++clicks; });

  struct Case {
    engine::Vector2 at;
    bool hits;
  };
  // Points inside the button's unscaled 300 pixels but outside its 112.5 miss.
  const Case cases[] = {{{512.5f, 93.75f}, true}, {{460, 40}, true},   {{565, 147}, true},
                        {{575, 93.75f}, false},   {{450, 93.75f}, false}, {{512.5f, 155}, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.at);
    clicks = 0;
    Tap(c.at);
    EXPECT_EQ(clicks, c.hits ? 1 : 0);
    EXPECT_EQ(input().Raycast(c.at) != nullptr, c.hits);
  }
}

}  // namespace
