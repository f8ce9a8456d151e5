// The UI draw list: quads and texts in screen pixels from scaled, turned and filled elements, the
// look of held and switched-off buttons through real pointer events, and the canvases' order.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/game_object.h"
#include "platform/render/draw_list.h"
#include "platform/ui/text.h"
#include "tests/support/expect_near.h"
#include "tests/support/ui_helpers.h"

namespace {

using engine::Button;
using engine::Canvas;
using engine::Color;
using engine::FillMethod;
using engine::Image;
using engine::Quaternion;
using engine::RectTransform;
using engine::Screen;
using engine::Text;
using engine::TextAnchor;
using engine::UiDraw;
using engine::UiQuad;
using engine::Vector2;
using Corners = std::array<Vector2, 4>;

void ExpectCorners(const Corners& actual, const Corners& expected, float eps = 1e-2f) {
  for (std::size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE("corner " + std::to_string(i));
    testing_support::ExpectNear(actual[i], expected[i], eps);
  }
}

void ExpectColor(Color actual, Color expected) {
  EXPECT_NEAR(actual.r, expected.r, 1e-5f);
  EXPECT_NEAR(actual.g, expected.g, 1e-5f);
  EXPECT_NEAR(actual.b, expected.b, 1e-5f);
  EXPECT_NEAR(actual.a, expected.a, 1e-5f);
}

class UiDrawListTest : public testing_support::UiFixture {
 protected:
  engine::UiDrawList& Build() {
    engine::BuildUiDrawList(world(), list);
    return list;
  }
  // A canvas laid out for the phone, on a screen of the given size.
  Canvas& PhoneCanvas(int width, int height, std::string name = "Canvas", int sortingOrder = 0) {
    Screen::SetResolution(width, height, true);
    Canvas& canvas = MakeCanvas(std::move(name), sortingOrder);
    canvas.SetReferenceResolution({1080, 1920});
    return canvas;
  }
  Text& MakeText(engine::Transform& parent, std::string name, Vector2 at, Vector2 size) {
    return MakeRect(parent, std::move(name), at, size).gameObject().AddComponent<Text>();
  }

  engine::UiDrawList list;
};

TEST_F(UiDrawListTest, QuadsKeepTheFourScreenCornersOfScaledAndTurnedImages) {
  // 1280 x 720 fits the phone's height: scale 720 / 1920.
  Canvas& canvas = PhoneCanvas(1280, 720);
  const float s = 720.0f / 1920.0f;
  Image& plain = MakeImage(*canvas.rectTransform(), "plain", {100, 200}, {400, 100});
  plain.SetColor({0.2f, 0.4f, 0.6f, 0.8f});
  plain.SetSprite("Button");

  // The tap tutorial's hand: centred, turned a quarter and pulsed to twice its size.
  auto& hand = static_cast<RectTransform&>(
      world().CreateGameObject<RectTransform>("hand").transform());
  hand.SetParent(canvas.rectTransform(), false);
  hand.SetSizeDelta({200, 100});
  hand.SetAnchoredPosition({0, 0});
  hand.SetLocalRotation(Quaternion::Euler(0, 0, 90));
  hand.SetLocalScale({2, 2, 1});
  hand.gameObject().AddComponent<Image>().SetSprite("Hand");

  const auto& out = Build();
  ASSERT_EQ(out.quads.size(), 2u);
  const UiQuad& q = out.quads[0];
  ExpectCorners(q.corners, {{{100 * s, 200 * s}, {100 * s, 300 * s}, {500 * s, 300 * s}, {500 * s, 200 * s}}});
  EXPECT_EQ(q.color, (Color{0.2f, 0.4f, 0.6f, 0.8f}));
  EXPECT_EQ(q.sprite, "Button");
  EXPECT_EQ(q.uvs, (Corners{{{0, 0}, {0, 1}, {1, 1}, {1, 0}}}));

  // At the screen's centre; its lower-left corner, turned, is now at the lower right.
  const Vector2 c{640, 360};
  const float hw = 200 * s, hh = 100 * s;  // half the doubled size, on screen
  ExpectCorners(out.quads[1].corners, {{c + Vector2{hh, -hw}, c + Vector2{-hh, -hw}, c + Vector2{-hh, hw},
                                        c + Vector2{hh, hw}}});
  EXPECT_EQ(out.quads[1].sprite, "Hand");
}

TEST_F(UiDrawListTest, AFillKeepsItsShareAlongTheQuadsOwnEdges) {
  Canvas& canvas = MakeCanvas();
  Image& bar = MakeImage(*canvas.rectTransform(), "bar", {100, 100}, {200, 100});
  struct Case {
    FillMethod method;
    float amount;
    bool turned;  // a quarter turn about the bar's lower-left corner
    bool drawn;
    Corners corners;
    Corners uvs;
  };
  const Corners fullUv{{{0, 0}, {0, 1}, {1, 1}, {1, 0}}};
  const Case cases[] = {
      {FillMethod::None, 0.0f, false, true, {{{100, 100}, {100, 200}, {300, 200}, {300, 100}}}, fullUv},
      {FillMethod::Horizontal, 1.0f, false, true, {{{100, 100}, {100, 200}, {300, 200}, {300, 100}}}, fullUv},
      {FillMethod::Horizontal, 0.25f, false, true, {{{100, 100}, {100, 200}, {150, 200}, {150, 100}}},
       {{{0, 0}, {0, 1}, {0.25f, 1}, {0.25f, 0}}}},
      {FillMethod::Vertical, 0.5f, false, true, {{{100, 100}, {100, 150}, {300, 150}, {300, 100}}},
       {{{0, 0}, {0, 0.5f}, {1, 0.5f}, {1, 0}}}},
      {FillMethod::Horizontal, 0.0f, false, false, {}, {}},
      {FillMethod::Vertical, 0.0f, false, false, {}, {}},
      // Turned, the bar's left edge lies along the bottom: the kept share grows upwards.
      {FillMethod::Horizontal, 0.25f, true, true, {{{100, 100}, {0, 100}, {0, 150}, {100, 150}}},
       {{{0, 0}, {0, 1}, {0.25f, 1}, {0.25f, 0}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "method " << static_cast<int>(c.method) << " amount " << c.amount
                                    << (c.turned ? " turned" : ""));
    bar.SetFillMethod(c.method);
    bar.SetFillAmount(c.amount);
    bar.transform().SetLocalRotation(c.turned ? Quaternion::Euler(0, 0, 90) : Quaternion::identity());
    const auto& out = Build();
    ASSERT_EQ(out.quads.size(), c.drawn ? 1u : 0u);
    EXPECT_EQ(out.items.size(), out.quads.size());
    if (!c.drawn) continue;
    ExpectCorners(out.quads[0].corners, c.corners);
    ExpectCorners(out.quads[0].uvs, c.uvs, 1e-5f);
  }
}

TEST_F(UiDrawListTest, InvisibleThingsAreLeftOut) {
  Canvas& canvas = MakeCanvas();
  // The game's input catcher: a clear image over the whole screen that still takes the taps.
  Image& catcher = MakeImage(*canvas.rectTransform(), "catcher", {0, 0}, {1080, 1920});
  catcher.SetColor(Color::clear());
  MakeText(*canvas.rectTransform(), "empty", {0, 0}, {100, 100});
  Text& faded = MakeText(*canvas.rectTransform(), "faded", {0, 0}, {100, 100});
  faded.SetText("gone");
  faded.SetColor({1, 1, 1, 0});
  EXPECT_TRUE(Build().items.empty());
  EXPECT_EQ(input().Raycast({500, 500}), &catcher);
}

TEST_F(UiDrawListTest, AButtonLooksHeldWhileAPointerHoldsItAndFadedWhileSwitchedOff) {
  Canvas& canvas = MakeCanvas();
  MakeImage(*canvas.rectTransform(), "backdrop", {0, 0}, {1080, 1920}).SetColor({0.5f, 0.5f, 0.5f, 1});
  Image& image = MakeImage(*canvas.rectTransform(), "button", {100, 100}, {300, 120});
  image.SetColor({1, 0.5f, 0.25f, 1});
  Button& button = image.gameObject().AddComponent<Button>();
  const Vector2 on = ScreenCenter(*image.rectTransform());
  auto buttonColor = [&] { return Build().quads.at(1).color; };
  auto backdropColor = [&] { return Build().quads.at(0).color; };
  const Color normal{1, 0.5f, 0.25f, 1};
  const Color held{0.78f, 0.39f, 0.195f, 1};

  ExpectColor(buttonColor(), normal);
  input().QueuePointerDown(on);
  RunFrames(1);
  ExpectColor(buttonColor(), held);
  ExpectColor(backdropColor(), {0.5f, 0.5f, 0.5f, 1});  // only the button is held
  input().QueuePointerMove({900, 1500});  // dragged off, still held
  RunFrames(1);
  ExpectColor(buttonColor(), held);
  input().QueuePointerUp({900, 1500});
  RunFrames(1);
  ExpectColor(buttonColor(), normal);

  // A press that began elsewhere and slides over the button is not holding it.
  input().QueuePointerDown({900, 1500}, 1);
  input().QueuePointerMove(on, 1);
  RunFrames(1);
  ExpectColor(buttonColor(), normal);
  input().QueuePointerUp(on, 1);
  RunFrames(1);

  button.SetInteractable(false);
  const Color off{0.78f, 0.39f, 0.195f, 0.5f};
  ExpectColor(buttonColor(), off);
  input().QueuePointerDown(on);
  RunFrames(1);
  ExpectColor(buttonColor(), off);  // not darker still
  input().QueuePointerUp(on);
  RunFrames(1);

  // A button component that is switched off is no button: the image shows as it is.
  button.SetEnabled(false);
  ExpectColor(buttonColor(), normal);
}

TEST_F(UiDrawListTest, TextsGetTheirScreenBoxAndAFontSizeUnderTheCanvasScale) {
  // 540 x 960: half the phone.
  Canvas& canvas = PhoneCanvas(540, 960);
  Text& label = MakeText(*canvas.rectTransform(), "label", {100, 1600}, {700, 110});
  label.SetText("<b>LEVEL</b> 1\nnext");
  label.SetFontSize(64);
  label.SetColor({1, 0.9f, 0.2f, 1});
  label.SetAlignment(TextAnchor::MiddleCenter);
  // A caption inside a pulsing, turned panel: the box stays axis-aligned and the size grows.
  RectTransform& panel = MakeRect(*canvas.rectTransform(), "panel", {200, 200}, {400, 400});
  panel.SetLocalScale({1.5f, 1.5f, 1});
  Text& caption = MakeText(panel, "caption", {0, 0}, {200, 100});
  caption.SetText("TAP");
  caption.SetFontSize(72);
  caption.transform().SetLocalRotation(Quaternion::Euler(0, 0, 90));

  const auto& out = Build();
  ASSERT_EQ(out.texts.size(), 2u);
  const engine::UiTextDraw& t = out.texts[0];
  testing_support::ExpectNear(t.min, {50, 800}, 1e-2f);
  testing_support::ExpectNear(t.max, {400, 855}, 1e-2f);
  EXPECT_FLOAT_EQ(t.fontSize, 32);
  EXPECT_FLOAT_EQ(t.scale, 0.5f);
  EXPECT_EQ(t.text, "<b>LEVEL</b> 1\nnext");
  EXPECT_EQ(t.color, (Color{1, 0.9f, 0.2f, 1}));
  EXPECT_EQ(t.alignment, TextAnchor::MiddleCenter);

  const engine::UiTextDraw& c = out.texts[1];
  EXPECT_NEAR(c.fontSize, 72 * 0.75f, 1e-3f);
  EXPECT_NEAR(c.scale, 0.75f, 1e-5f);
  // 200 x 100 at 0.75 on screen, turned a quarter about its lower-left corner (at 100, 100).
  testing_support::ExpectNear(c.min, {100 - 75, 100}, 1e-2f);
  testing_support::ExpectNear(c.max, {100, 100 + 150}, 1e-2f);
}

TEST_F(UiDrawListTest, CanvasesDrawBySortingOrderAndTheListIsRebuiltEachTime) {
  Canvas& top = MakeCanvas("Top", 3);
  Canvas& bottom = MakeCanvas("Bottom", 1);
  MakeImage(*top.rectTransform(), "top.image", {0, 0}, {10, 10}).SetSprite("top");
  MakeText(*top.rectTransform(), "top.text", {0, 0}, {10, 10}).SetText("over all");
  MakeImage(*bottom.rectTransform(), "bottom.image", {0, 0}, {10, 10}).SetSprite("bottom");

  for (int build = 0; build < 2; ++build) {
    SCOPED_TRACE(build);
    const auto& out = Build();
    ASSERT_EQ(out.items.size(), 3u);
    ASSERT_EQ(out.quads.size(), 2u);
    ASSERT_EQ(out.texts.size(), 1u);
    EXPECT_EQ(out.items[0].kind, UiDraw::Kind::Quad);
    EXPECT_EQ(out.quads[out.items[0].index].sprite, "bottom");
    EXPECT_EQ(out.items[1].kind, UiDraw::Kind::Quad);
    EXPECT_EQ(out.quads[out.items[1].index].sprite, "top");
    EXPECT_EQ(out.items[2].kind, UiDraw::Kind::Text);
    EXPECT_EQ(out.texts[out.items[2].index].text, "over all");
  }

  bottom.SetSortingOrder(5);
  const auto& out = Build();
  ASSERT_EQ(out.items.size(), 3u);
  EXPECT_EQ(out.quads[out.items[0].index].sprite, "top");
  EXPECT_EQ(out.items[1].kind, UiDraw::Kind::Text);
  EXPECT_EQ(out.quads[out.items[2].index].sprite, "bottom");

  list.Clear();
  EXPECT_TRUE(list.items.empty() && list.quads.empty() && list.texts.empty());
}

}  // namespace
