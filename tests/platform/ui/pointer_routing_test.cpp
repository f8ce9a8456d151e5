// UiInputModule: which object a press, release or click reaches: the topmost raycast target by
// canvas sorting order and hierarchy, handlers found upwards from it, and events that reach
// nobody.

#include "platform/ui/ui_input_module.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "tests/platform/ui/pointer_probe.h"
#include "tests/support/ui_helpers.h"

namespace {

using engine::Canvas;
using engine::Image;
using engine::LogType;
using engine::Vector2;
using Lines = std::vector<std::string>;
using ui_test::DownProbe;
using ui_test::FullProbe;

class PointerRoutingTest : public testing_support::UiFixture {
 protected:
  // An image that records every pointer event it receives.
  Image& Target(engine::Transform& parent, const char* name, Vector2 at, Vector2 size) {
    Image& image = MakeImage(parent, name, at, size);
    image.gameObject().AddComponent<FullProbe>(journal);
    return image;
  }
  Lines TapAndRead(Vector2 point) {
    journal.Clear();
    Tap(point);
    return journal.Lines();
  }

  ui_test::Journal journal;
};

TEST_F(PointerRoutingTest, HigherSortingOrderCanvasIsOnTop) {
  Canvas& high = MakeCanvas("High", 2);
  Canvas& low = MakeCanvas("Low", 1);  // made later, yet drawn below
  Target(*high.rectTransform(), "high", {100, 100}, {200, 200});
  Target(*low.rectTransform(), "low", {200, 200}, {200, 200});

  EXPECT_EQ(TapAndRead({250, 250}), (Lines{"high down", "high up", "high click"}));
  EXPECT_EQ(TapAndRead({350, 350}), (Lines{"low down", "low up", "low click"}));  // only low covers it
  EXPECT_EQ(input().Raycast({250, 250})->name(), "high");

  low.SetSortingOrder(3);
  EXPECT_EQ(TapAndRead({250, 250}), (Lines{"low down", "low up", "low click"}));
}

TEST_F(PointerRoutingTest, LaterSiblingsAndChildrenAreOnTop) {
  Canvas& canvas = MakeCanvas();
  Image& parent = Target(*canvas.rectTransform(), "parent", {0, 0}, {400, 400});
  Target(parent.transform(), "child", {50, 50}, {100, 100});
  Image& sibling = Target(*canvas.rectTransform(), "sibling", {300, 300}, {300, 300});

  EXPECT_EQ(TapAndRead({100, 100}).front(), "child down");
  EXPECT_EQ(TapAndRead({350, 350}).front(), "sibling down");  // over the parent, made later
  EXPECT_EQ(TapAndRead({10, 10}).front(), "parent down");

  sibling.transform().SetAsFirstSibling();
  EXPECT_EQ(TapAndRead({350, 350}).front(), "parent down");
}

TEST_F(PointerRoutingTest, WhatDoesNotCatchPointersLetsTheEventThrough) {
  Canvas& canvas = MakeCanvas();
  Target(*canvas.rectTransform(), "below", {0, 0}, {500, 500});
  Canvas& overlay = MakeCanvas("Overlay", 1);
  Image& top = Target(*overlay.rectTransform(), "top", {0, 0}, {500, 500});

  struct Way {
    const char* what;
    std::function<void(bool)> hide;  // true hides, false restores
  };
  const Way ways[] = {
      {"raycast target off", [&](bool h) { top.SetRaycastTarget(!h); }},
      {"object inactive", [&](bool h) { top.gameObject().SetActive(!h); }},
      {"image disabled", [&](bool h) { top.SetEnabled(!h); }},
      {"canvas disabled", [&](bool h) { overlay.SetEnabled(!h); }},
      {"scaled to nothing", [&](bool h) { top.transform().SetLocalScale(h ? engine::Vector3{0, 0, 1} : engine::Vector3::one()); }},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.what);
    way.hide(true);
    EXPECT_EQ(TapAndRead({250, 250}), (Lines{"below down", "below up", "below click"}));
    way.hide(false);
    EXPECT_EQ(TapAndRead({250, 250}).front(), "top down");
  }

  // A graphic that does not catch pointers still lets its own handler be reached through a
  // child that does: the raycast looks at graphics, handlers are searched upwards.
  top.SetRaycastTarget(false);
  MakeImage(top.transform(), "top.badge", {200, 200}, {50, 50});
  EXPECT_EQ(TapAndRead({225, 225}), (Lines{"top down", "top up", "top click"}));
}

TEST_F(PointerRoutingTest, HandlersAreFoundUpFromTheTargetHit) {
  Canvas& canvas = MakeCanvas();
  Image& panel = Target(*canvas.rectTransform(), "panel", {0, 0}, {400, 400});
  Image& label = MakeImage(panel.transform(), "label", {100, 100}, {100, 100});  // no handler of its own

  journal.Clear();
  Tap({150, 150});
  ASSERT_EQ(journal.Lines(), (Lines{"panel down", "panel up", "panel click"}));
  EXPECT_EQ(journal.entries[0].data.hitObject.Get(), &label.gameObject());
  EXPECT_EQ(journal.entries[2].data.pressObject.Get(), &label.gameObject());

  // The nearest handler of each kind answers: presses stop at the label now, clicks still
  // climb to the panel.
  label.gameObject().AddComponent<DownProbe>(journal);
  EXPECT_EQ(TapAndRead({150, 150}), (Lines{"label down", "panel up", "panel click"}));

  // A disabled handler is passed over.
  label.GetComponent<DownProbe>()->SetEnabled(false);
  EXPECT_EQ(TapAndRead({150, 150}).front(), "panel down");
}

TEST_F(PointerRoutingTest, PointersAreTrackedOneByOne) {
  Canvas& canvas = MakeCanvas();
  Image& left = Target(*canvas.rectTransform(), "left", {0, 0}, {100, 100});
  Image& right = Target(*canvas.rectTransform(), "right", {500, 0}, {100, 100});
  Image& inner = MakeImage(right.transform(), "inner", {60, 60}, {40, 40});  // over right's upper right
  input().QueuePointerDown({50, 50}, 0);
  input().QueuePointerDown({550, 50}, 1);
  input().QueuePointerUp({550, 50}, 1);
  RunFrames(1);
  EXPECT_EQ(journal.Lines(), (Lines{"left down", "right down", "right up", "right click"}));
  EXPECT_TRUE(input().IsPressed(0));
  EXPECT_FALSE(input().IsPressed(1));
  EXPECT_TRUE(input().IsHolding(left.gameObject()));
  EXPECT_FALSE(input().IsHolding(right.gameObject()));

  // Held is the object hit, not the one whose handlers answer; and it lasts while the pointer
  // moves away.
  input().QueuePointerDown({580, 80}, 2);
  input().QueuePointerMove({800, 800}, 2);
  RunFrames(1);
  EXPECT_TRUE(input().IsHolding(inner.gameObject()));
  EXPECT_FALSE(input().IsHolding(right.gameObject()));

  // Pointer 0 ends on the other image: no click for either.
  journal.Clear();
  input().QueuePointerUp({550, 50}, 0);
  RunFrames(1);
  EXPECT_EQ(journal.Lines(), (Lines{"left up"}));
  EXPECT_FALSE(input().IsHolding(left.gameObject()));
  EXPECT_TRUE(input().IsHolding(inner.gameObject()));
}

TEST_F(PointerRoutingTest, EventsWithoutATargetOrOutOfTurnAreDefined) {
  Canvas& canvas = MakeCanvas();
  Image& button = Target(*canvas.rectTransform(), "button", {0, 0}, {100, 100});

  // Over nothing: no handler runs and nothing is logged.
  EXPECT_TRUE(TapAndRead({800, 800}).empty());
  EXPECT_TRUE(log().Entries().empty());

  // Out of turn, and at positions that are not finite.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  input().QueuePointerUp({50, 50});
  input().QueuePointerDown({nan, 50});
  input().QueuePointerMove({50, std::numeric_limits<float>::infinity()});
  EXPECT_EQ(input().QueuedCount(), 1u);  // only the release was queued
  input().QueuePointerDown({50, 50});
  input().QueuePointerDown({50, 50});
  RunFrames(1);
  EXPECT_TRUE(log().Has(LogType::Warning, "UiInputModule: pointer 0 was released without a press; ignored"));
  EXPECT_TRUE(log().Has(LogType::Warning, "UiInputModule: pointer 0 is already pressed; the press is ignored"));
  EXPECT_EQ(log().CountContaining("at the non-finite position"), 2u);
  EXPECT_EQ(journal.Lines(), (Lines{"button down"}));

  // The pressed object is destroyed before the release: the release reaches nobody.
  engine::Destroy(button.gameObject());
  RunFrames(1);
  journal.Clear();
  input().QueuePointerUp({50, 50});
  RunFrames(1);
  EXPECT_TRUE(journal.entries.empty());
  EXPECT_FALSE(input().IsPressed());
}

TEST_F(PointerRoutingTest, AThrowingHandlerIsLoggedAndTheOthersStillRun) {
  Canvas& canvas = MakeCanvas();
  Image& image = MakeImage(*canvas.rectTransform(), "image", {0, 0}, {100, 100});
  image.gameObject().AddComponent<ui_test::ThrowingDownProbe>();
  image.gameObject().AddComponent<FullProbe>(journal);
  Tap({50, 50});
  EXPECT_EQ(log().Count(LogType::Exception, "press handler failed"), 1u);
  EXPECT_EQ(journal.Lines(), (Lines{"image down", "image up", "image click"}));
}

}  // namespace
