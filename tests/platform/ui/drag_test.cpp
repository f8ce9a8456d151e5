// UiInputModule: drag sequences and clicks: a drag begins on the first movement after a press
// and stays with the object that began it; a click needs the release over the pressed object.

#include <gtest/gtest.h>

#include "tests/support/expect_near.h"

#include <string>
#include <vector>

#include "platform/ui/ui_input_module.h"
#include "tests/platform/ui/pointer_probe.h"
#include "tests/support/ui_helpers.h"

namespace {

using engine::Image;
using engine::Vector2;
using Lines = std::vector<std::string>;
using ui_test::ClickProbe;
using ui_test::FullProbe;

using testing_support::ExpectNear;

class DragTest : public testing_support::UiFixture {
 protected:
  DragTest() {
    engine::Canvas& canvas = MakeCanvas();
    pad = &MakeImage(*canvas.rectTransform(), "pad", {0, 0}, {500, 500});
    pad->gameObject().AddComponent<FullProbe>(journal);
    other = &MakeImage(*canvas.rectTransform(), "other", {600, 0}, {200, 200});
    other->gameObject().AddComponent<FullProbe>(journal);
  }

  ui_test::Journal journal;
  Image* pad = nullptr;
  Image* other = nullptr;
};

TEST_F(DragTest, BeginsOnTheFirstMoveAndStaysWithItsObjectToTheEnd) {
  input().QueuePointerDown({100, 100});
  RunFrames(1);
  EXPECT_EQ(journal.Lines(), (Lines{"pad down"}));
  EXPECT_FALSE(input().IsDragging());

  input().QueuePointerMove({103, 100});  // any movement at all
  input().QueuePointerMove({110, 96});
  RunFrames(1);
  input().QueuePointerMove({700, 50});  // over the other image now
  RunFrames(1);
  EXPECT_TRUE(input().IsDragging());
  input().QueuePointerUp({900, 900});  // released over nothing
  RunFrames(1);

  ASSERT_EQ(journal.Lines(), (Lines{"pad down", "pad begin", "pad drag", "pad drag", "pad drag", "pad up", "pad end"}));
  const auto& e = journal.entries;
  struct Expect {
    std::size_t entry;
    Vector2 position, delta;
  };
  const Expect expected[] = {{1, {103, 100}, {3, 0}},   {2, {103, 100}, {3, 0}},  {3, {110, 96}, {7, -4}},
                             {4, {700, 50}, {590, -46}}, {5, {900, 900}, {200, 850}}, {6, {900, 900}, {200, 850}}};
  for (const Expect& x : expected) {
    SCOPED_TRACE(e[x.entry].what + " #" + std::to_string(x.entry));
    ExpectNear(e[x.entry].data.position, x.position);
    ExpectNear(e[x.entry].data.delta, x.delta);
    ExpectNear(e[x.entry].data.pressPosition, {100, 100});
    EXPECT_EQ(e[x.entry].data.pressObject.Get(), &pad->gameObject());
  }
  EXPECT_EQ(e[4].data.hitObject.Get(), &other->gameObject());
  EXPECT_EQ(e[6].data.hitObject.Get(), nullptr);
  EXPECT_FALSE(input().IsDragging());
  EXPECT_FALSE(input().IsPressed());
}

TEST_F(DragTest, NoMovementNoDrag) {
  input().QueuePointerDown({100, 100});
  input().QueuePointerMove({100, 100});
  input().QueuePointerUp({100, 100});
  input().QueuePointerMove({300, 300});  // moving while not pressed
  RunFrames(1);
  EXPECT_EQ(journal.Lines(), (Lines{"pad down", "pad up", "pad click"}));
}

TEST_F(DragTest, ClickOnlyWhenReleasedOverThePressedObject) {
  struct Case {
    const char* what;
    Vector2 press;
    std::vector<Vector2> moves;
    Vector2 release;
    Lines expected;
  };
  const Case cases[] = {
      {"released where pressed", {100, 100}, {}, {100, 100}, {"pad down", "pad up", "pad click"}},
      {"released elsewhere on the same object", {100, 100}, {}, {400, 400}, {"pad down", "pad up", "pad click"}},
      {"released over another object", {100, 100}, {}, {700, 100}, {"pad down", "pad up"}},
      {"released over nothing", {100, 100}, {}, {900, 900}, {"pad down", "pad up"}},
      {"pressed over nothing, released over it", {900, 900}, {}, {100, 100}, {}},
      {"dragged away and back", {100, 100}, {{700, 100}, {120, 100}}, {120, 100},
       {"pad down", "pad begin", "pad drag", "pad drag", "pad up", "pad click", "pad end"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    journal.Clear();
    input().QueuePointerDown(c.press);
    for (Vector2 m : c.moves) input().QueuePointerMove(m);
    input().QueuePointerUp(c.release);
    RunFrames(1);
    EXPECT_EQ(journal.Lines(), c.expected);
  }
}

TEST_F(DragTest, DragGoesToTheNearestDragHandlerAndStopsWhenItIsGone) {
  // A button-like child that only clicks, on a draggable pad.
  Image& knob = MakeImage(pad->transform(), "knob", {200, 200}, {100, 100});
  knob.gameObject().AddComponent<ClickProbe>(journal);
  Drag({250, 250}, {260, 250}, 2);
  // Released over the knob it was pressed on, so the knob is clicked as well.
  EXPECT_EQ(journal.Lines(),
            (Lines{"pad down", "pad begin", "pad drag", "pad drag", "pad up", "knob click", "pad end"}));

  journal.Clear();
  Tap({250, 250});
  EXPECT_EQ(journal.Lines(), (Lines{"pad down", "pad up", "knob click"}));

  // The pad goes away in the middle of a drag: the rest of the drag reaches nobody.
  journal.Clear();
  input().QueuePointerDown({100, 100});
  input().QueuePointerMove({110, 100});
  RunFrames(1);
  pad->gameObject().SetActive(false);
  input().QueuePointerMove({120, 100});
  input().QueuePointerUp({120, 100});
  RunFrames(1);
  EXPECT_EQ(journal.Lines(), (Lines{"pad down", "pad begin", "pad drag"}));
  EXPECT_FALSE(input().IsPressed());
}

}  // namespace
