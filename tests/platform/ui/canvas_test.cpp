// Canvas: a root canvas is the screen, and the draw order that rendering and raycasts share.

#include "platform/ui/canvas.h"

#include <gtest/gtest.h>

#include "tests/support/expect_near.h"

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

void ExpectNear(Vector3 a, Vector3 b, float eps = 1e-3f) { testing_support::ExpectNear(a, b, eps); }

class CanvasTest : public testing_support::UiFixture {
 protected:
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
  canvas.transform().SetParent(&holder, false);
  Canvas& plain = MakeCanvas("Plain");
  for (Canvas* c : {&canvas, &plain}) {
    SCOPED_TRACE(c->name());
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
  liftedCanvas.SetOverrideSorting(true);
  EXPECT_EQ(DrawOrder(), (std::vector<std::string>{"back.a", "front.panel", "front.panel.child", "front.sibling",
                                                    "tie.a", "back.lifted", "back.lifted.child"}));

  // Sibling order and sorting orders are read at the time of asking.
  panel.transform().SetAsLastSibling();
  back.SetSortingOrder(7);
  liftedCanvas.SetOverrideSorting(false);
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
  auto& subCanvas = sub.gameObject().AddComponent<Canvas>();
  MakeImage(*canvas.rectTransform(), "shown", {0, 0}, {10, 10});
  auto& plainObject = world().CreateGameObject("plain");
  plainObject.transform().SetParent(canvas.rectTransform());
  plainObject.AddComponent<engine::Text>();
  EXPECT_TRUE(log().Has(LogType::Error,
                        "Graphic: 'plain' has no RectTransform, so it is not drawn and catches no pointer; make its "
                        "object with CreateGameObject<RectTransform>"));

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

}  // namespace
