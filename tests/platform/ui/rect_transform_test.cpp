// RectTransform: rectangles laid out from anchors, pivot, size delta and anchored position,
// children following a resized parent, re-parenting that keeps the screen place, hit tests.

#include "platform/ui/rect_transform.h"

#include <gtest/gtest.h>

#include "tests/support/expect_near.h"

#include <cmath>
#include <limits>

#include "tests/support/ui_helpers.h"

namespace {

using engine::LogType;
using engine::Quaternion;
using engine::Rect;
using engine::RectTransform;
using engine::Screen;
using engine::Vector2;
using engine::Vector3;

// Checks how anchors, pivot, size delta and anchored position turn into a local rect and into
// corners on the screen, and what stays the same when a rectangle gets another parent. Tests make
// rectangles under one canvas with Make, set the layout values and compare the corners with
// numbers worked out by hand. Corners follow the current parent and screen, so a test may resize
// either and ask again. Hit tests and refused values are checked on the same kind of rectangle.
constexpr float kEps = 1e-3f;

// The first argument picks between these two overloads, so the expected value can be written as
// plain braces.
void ExpectNear(Vector2 actual, Vector2 expected, float eps = kEps) { testing_support::ExpectNear(actual, expected, eps); }
void ExpectNear(Vector3 actual, Vector3 expected, float eps = kEps) { testing_support::ExpectNear(actual, expected, eps); }

// Works for upright rectangles at z = 0 only. It also pins the corner order: lower left, upper
// left, upper right, lower right.
void ExpectCorners(const RectTransform& rt, Vector2 lowerLeft, Vector2 upperRight, float eps = kEps) {
  const auto c = rt.GetWorldCorners();
  ExpectNear(c[0], {lowerLeft.x, lowerLeft.y, 0}, eps);
  ExpectNear(c[1], {lowerLeft.x, upperRight.y, 0}, eps);
  ExpectNear(c[2], {upperRight.x, upperRight.y, 0}, eps);
  ExpectNear(c[3], {upperRight.x, lowerLeft.y, 0}, eps);
}

class RectTransformTest : public testing_support::UiFixture {
 protected:
  RectTransform& canvas() { return *canvas_.rectTransform(); }

  // The cast relies on CreateGameObject<RectTransform> giving the object a RectTransform as its
  // transform. Passing false keeps the default layout values, so the new rectangle starts centred
  // on its parent at 100 x 100.
  RectTransform& Make(const char* name, RectTransform& parent) {
    auto& rt = static_cast<RectTransform&>(world().CreateGameObject<RectTransform>(name).transform());
    rt.SetParent(&parent, false);
    return rt;
  }

 private:
  // The initialiser runs after the UiFixture part is constructed, which MakeCanvas belongs to, and
  // before the test body.
  engine::Canvas& canvas_ = MakeCanvas();
};

TEST_F(RectTransformTest, LayoutTableGivesRectsAndScreenCorners) {
  struct Case {
    const char* what;
    Vector2 anchorMin, anchorMax, pivot, sizeDelta, anchoredPosition;
    Rect rect;                      // local, relative to the pivot
    Vector2 lowerLeft, upperRight;  // on screen (the canvas is 1080 x 1920)
  };
  // Size is the anchor span times the parent plus the size delta, and the rect starts at minus
  // pivot times size. In the last row the width is 0.4 x 1080 + 10 = 442 and x is -0.25 x 442 =
  // -110.5; the pivot lies at 216 + 0.25 x 432 + 3 = 327 on screen, so the left edge is 327 -
  // 110.5 = 216.5.
  const Case cases[] = {
      {"defaults: centred 100 x 100", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {100, 100}, {0, 0},
       {-50, -50, 100, 100}, {490, 910}, {590, 1010}},
      {"lower-left corner", {0, 0}, {0, 0}, {0, 0}, {200, 100}, {10, 20}, {0, 0, 200, 100}, {10, 20}, {210, 120}},
      {"upper-right corner, inset", {1, 1}, {1, 1}, {1, 1}, {100, 50}, {-10, -10}, {-100, -50, 100, 50},
       {970, 1860}, {1070, 1910}},
      {"stretched over the parent", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}, {-540, -960, 1080, 1920},
       {0, 0}, {1080, 1920}},
      {"stretched with margins, moved up", {0, 0}, {1, 1}, {0.5f, 0.5f}, {-40, -100}, {0, 10},
       {-520, -910, 1040, 1820}, {20, 60}, {1060, 1880}},
      {"top bar stretched across", {0, 1}, {1, 1}, {0.5f, 1}, {0, 200}, {0, 0}, {-540, -200, 1080, 200},
       {0, 1720}, {1080, 1920}},
      {"point anchor off-centre, pivot upper-left", {0.25f, 0.75f}, {0.25f, 0.75f}, {0, 1}, {100, 100}, {5, -5},
       {0, -100, 100, 100}, {275, 1335}, {375, 1435}},
      {"separated anchors, pivot off-centre", {0.2f, 0.1f}, {0.6f, 0.3f}, {0.25f, 0.5f}, {10, -20}, {3, 4},
       {-110.5f, -182, 442, 364}, {216.5f, 206}, {658.5f, 570}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RectTransform& rt = Make(c.what, canvas());
    rt.SetAnchorMin(c.anchorMin);
    rt.SetAnchorMax(c.anchorMax);
    rt.SetPivot(c.pivot);
    rt.SetSizeDelta(c.sizeDelta);
    rt.SetAnchoredPosition(c.anchoredPosition);
    const Rect r = rt.rect();
    EXPECT_NEAR(r.x, c.rect.x, kEps);
    EXPECT_NEAR(r.y, c.rect.y, kEps);
    EXPECT_NEAR(r.width, c.rect.width, kEps);
    EXPECT_NEAR(r.height, c.rect.height, kEps);
    ExpectNear(rt.anchoredPosition(), c.anchoredPosition);
    ExpectCorners(rt, c.lowerLeft, c.upperRight);
  }
}

TEST_F(RectTransformTest, OffsetsAreTheEdgesRelativeToTheAnchors) {
  RectTransform& rt = Make("panel", canvas());
  rt.SetAnchorMin({0, 0});
  rt.SetAnchorMax({1, 1});
  rt.SetPivot({0.25f, 0.75f});  // offsets do not depend on the pivot
  rt.SetOffsetMin({20, 60});
  rt.SetOffsetMax({-20, -40});
  ExpectCorners(rt, {20, 60}, {1060, 1880});
  // The size delta is the max offset minus the min offset: -20 - 20 = -40 and -40 - 60 = -100.
  ExpectNear(rt.sizeDelta(), {-40, -100});
  ExpectNear(rt.offsetMin(), {20, 60});
  ExpectNear(rt.offsetMax(), {-20, -40});

  // Moving one edge leaves the other where it is.
  rt.SetOffsetMin({100, 0});
  // The upper right stays at 1080 - 20 and 1920 - 40, so setting one offset has to change both the
  // size delta and the anchored position.
  ExpectCorners(rt, {100, 0}, {1060, 1880});
  ExpectNear(rt.offsetMax(), {-20, -40});
}

TEST_F(RectTransformTest, PivotAndAnchorChangesKeepTheAnchoredPosition) {
  RectTransform& rt = Make("hand", canvas());
  rt.SetSizeDelta({100, 100});
  rt.SetAnchoredPosition({40, 0});
  rt.SetPivot({0, 0});  // the pivot stays put, the rectangle moves up and right of it
  ExpectNear(rt.anchoredPosition(), {40, 0});
  // The pivot is at (540 + 40, 960). It was the centre and now is the lower-left corner, so the
  // rectangle runs from there to (680, 1060).
  ExpectCorners(rt, {580, 960}, {680, 1060});

  rt.SetAnchorMin({0, 0});
  rt.SetAnchorMax({0, 0});
  ExpectNear(rt.anchoredPosition(), {40, 0});
  // The same (40, 0) is now measured from the screen's lower-left corner, so the rectangle jumps
  // there instead of keeping its place.
  ExpectCorners(rt, {40, 0}, {140, 100});
}

TEST_F(RectTransformTest, ChildrenFollowTheirAnchorsWhenTheParentOrScreenResizes) {
  RectTransform& panel = Make("panel", canvas());
  panel.SetAnchorMin({0, 0});
  panel.SetAnchorMax({1, 1});
  panel.SetSizeDelta({-40, -40});  // 20 px margin all round
  RectTransform& badge = Make("badge", panel);
  badge.SetAnchorMin({1, 1});
  badge.SetAnchorMax({1, 1});
  badge.SetPivot({1, 1});
  badge.SetSizeDelta({100, 50});
  badge.SetAnchoredPosition({-10, -10});
  RectTransform& fill = Make("fill", panel);
  fill.SetAnchorMin({0, 0});
  fill.SetAnchorMax({1, 1});
  fill.SetSizeDelta({0, 0});
  RectTransform& dot = Make("dot", fill);  // two levels down, anchored to the middle
  dot.SetSizeDelta({10, 10});
  // The panel's upper right is (1060, 1900); 10 inwards on both axes gives the badge's (1050,
  // 1890).
  ExpectCorners(badge, {950, 1840}, {1050, 1890});

  Screen::SetResolution(720, 1280, true);
  ExpectNear(canvas().rect().size(), {720, 1280});
  ExpectNear(badge.anchoredPosition(), {-10, -10});
  ExpectCorners(badge, {590, 1200}, {690, 1250});
  ExpectCorners(fill, {20, 20}, {700, 1260});
  // Panel and fill are centred on (360, 640), and dot reaches 5 to each side; the new size has to
  // pass through both to get here.
  ExpectCorners(dot, {355, 635}, {365, 645});

  // The same holds when a parent's own size changes.
  panel.SetSizeDelta({-240, -40});  // 120 px margins left and right
  // The screen is still 720 wide, so the panel runs from 120 to 600 and the badge ends at 590.
  ExpectCorners(badge, {490, 1200}, {590, 1250});
  ExpectCorners(fill, {120, 20}, {600, 1260});
}

TEST_F(RectTransformTest, ReparentingKeepsThePlaceAndSizeOnScreen) {
  RectTransform& a = Make("a", canvas());
  a.SetSizeDelta({300, 200});
  a.SetAnchoredPosition({-200, 300});
  // Scale and turn sit on the old parent, so the item must take both into its own local values to
  // look the same under b, which has neither.
  a.SetLocalScale({2, 2, 1});
  a.SetLocalRotation(Quaternion::Euler(0, 0, 30));
  RectTransform& b = Make("b", canvas());
  b.SetAnchorMin({0, 0});
  b.SetAnchorMax({1, 1});
  b.SetSizeDelta({-100, -600});

  RectTransform& item = Make("item", a);
  item.SetAnchorMin({0, 0});
  item.SetAnchorMax({1, 1});  // stretched: its size depends on the parent's
  item.SetSizeDelta({-20, -40});
  item.SetAnchoredPosition({15, -5});
  const auto before = item.GetWorldCorners();

  item.SetParent(&b);
  const auto moved = item.GetWorldCorners();
  // Comparing all four corners also catches a wrong turn or a mirrored rectangle.
  for (int i = 0; i < 4; ++i) ExpectNear(moved[i], before[i], 0.01f);
  // That is 300 - 20 by 200 - 40, kept although b, over which the item is now laid out, is 980 x
  // 1320.
  ExpectNear(item.rect().size(), {280, 160}, 0.01f);  // local units; the scale moved with it
  ExpectNear(item.localScale(), {2, 2, 1});

  // Through a plain Transform& a stretched rectangle keeps its place and size too.
  static_cast<engine::Transform&>(item).SetParent(&a);
  const auto back = item.GetWorldCorners();
  for (int i = 0; i < 4; ++i) ExpectNear(back[i], before[i], 0.01f);

  // Through a plain Transform& the pivot keeps its screen place as well.
  RectTransform& pin = Make("pin", b);
  pin.SetSizeDelta({40, 40});
  pin.SetAnchoredPosition({100, 100});
  const auto pinBefore = pin.GetWorldCorners();
  // Called through the base type, the move must still reach the handling that belongs to
  // rectangles.
  static_cast<engine::Transform&>(pin).SetParent(&a);
  const auto pinAfter = pin.GetWorldCorners();
  for (int i = 0; i < 4; ++i) ExpectNear(pinAfter[i], pinBefore[i], 0.01f);

  // Without worldPositionStays the layout values are what stays.
  pin.SetParent(&b, false);
  const Vector2 anchored = pin.anchoredPosition();
  pin.SetParent(&canvas(), false);
  ExpectNear(pin.anchoredPosition(), anchored);
  ExpectNear(pin.sizeDelta(), {40, 40});
}

TEST_F(RectTransformTest, ScreenPointHitTestFollowsRotationScaleAndTilt) {
  RectTransform& bar = Make("bar", canvas());
  bar.SetSizeDelta({200, 100});  // centred on (540, 960)
  struct Probe {
    Vector2 point;
    bool inside;
  };
  // Upright, the bar covers 440 to 640 and 910 to 1010, and its border counts as inside: 640 hits,
  // 641 misses.
  const Probe upright[] = {{{540, 960}, true}, {{635, 1005}, true}, {{640, 1010}, true} /* corner */,
                           {{641, 960}, false}, {{540, 1011}, false}};
  for (const Probe& p : upright) {
    SCOPED_TRACE(testing::Message() << "upright " << p.point);
    EXPECT_EQ(bar.ContainsScreenPoint(p.point), p.inside);
  }

  bar.SetLocalRotation(Quaternion::Euler(0, 0, 90));  // now 100 wide and 200 tall
  // Turned, it covers 490 to 590 and 860 to 1060, so (540, 1050) is gained and (620, 960) is lost.
  const Probe turned[] = {{{540, 1050}, true}, {{620, 960}, false}, {{585, 870}, true}};
  for (const Probe& p : turned) {
    SCOPED_TRACE(testing::Message() << "turned " << p.point);
    EXPECT_EQ(bar.ContainsScreenPoint(p.point), p.inside);
  }

  bar.SetLocalRotation(Quaternion::identity());
  bar.SetLocalScale({0.5f, 0.5f, 1});
  EXPECT_TRUE(bar.ContainsScreenPoint({585, 960}));
  EXPECT_FALSE(bar.ContainsScreenPoint({600, 960}));

  bar.SetLocalScale({0, 0, 1});  // a popup scaled to nothing covers nothing
  EXPECT_FALSE(bar.ContainsScreenPoint({540, 960}));
  bar.SetLocalScale({1, 1, 1});
  bar.SetLocalRotation(Quaternion::Euler(0, 90, 0));  // edge-on
  // Seen from the side the rectangle has no width on screen, so even its centre is no hit.
  EXPECT_FALSE(bar.ContainsScreenPoint({540, 960}));
  bar.SetLocalRotation(Quaternion::identity());
  // Scale and rotation are back to normal, so only the NaN can cause this miss.
  EXPECT_FALSE(bar.ContainsScreenPoint({std::nanf(""), 960}));
}

TEST_F(RectTransformTest, NonFiniteValuesAreRefusedAndTheOldOnesKept) {
  RectTransform& rt = Make("panel", canvas());
  rt.SetAnchorMin({0, 0});
  rt.SetAnchorMax({1, 1});
  rt.SetSizeDelta({-10, -20});
  rt.SetAnchoredPosition({3, 4});
  const auto corners = rt.GetWorldCorners();
  log().Clear();

  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // One bad component refuses the whole vector: the finite 0 beside it must not be taken over
  // either.
  const Vector2 bad[] = {{nan, 0}, {0, inf}, {-inf, nan}};
  for (Vector2 v : bad) {
    rt.SetAnchoredPosition(v);
    rt.SetSizeDelta(v);
    rt.SetAnchorMin(v);
    rt.SetAnchorMax(v);
    rt.SetPivot(v);
    rt.SetOffsetMin(v);
    rt.SetOffsetMax(v);
  }
  // Seven setters times three values, one warning for each refused call.
  EXPECT_EQ(log().Messages(LogType::Warning).size(), 21u);
  EXPECT_EQ(log().CountContaining("RectTransform: 'panel' ignores a non-finite size delta"), 3u);
  ExpectNear(rt.anchoredPosition(), {3, 4});
  ExpectNear(rt.sizeDelta(), {-10, -20});
  ExpectNear(rt.pivot(), {0.5f, 0.5f});
  const auto after = rt.GetWorldCorners();
  // The corners depend on the anchors too, which are not read back on their own here.
  for (int i = 0; i < 4; ++i) ExpectNear(after[i], corners[i]);
}

}  // namespace
