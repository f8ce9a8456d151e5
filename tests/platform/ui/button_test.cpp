// Button: clicks through the pointer routing and from code, the interactable gate, listeners
// changed during a click, listeners that throw.

#include "platform/ui/button.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/ui_helpers.h"

namespace {

using engine::Button;
using engine::LogType;
using engine::Subscription;
using Calls = std::vector<std::string>;

// The button sits on a panel that fills the canvas, so a test can switch off its parent without
// touching the button. Listeners made by Record append their names to calls, which therefore shows
// both which listeners ran and in what order.
class ButtonTest : public testing_support::UiFixture {
 protected:
  ButtonTest() {
    engine::Canvas& canvas = MakeCanvas();
    panel = &MakeRect(*canvas.rectTransform(), "panel", {0, 0}, {1080, 1920});
    button = &MakeImage(*panel, "button", {100, 100}, {300, 120}).gameObject().AddComponent<Button>();
  }
  std::function<void()> Record(std::string name) {
    return [this, name] { calls.push_back(name); };
  }

  engine::RectTransform* panel = nullptr;
  Button* button = nullptr;
  Calls calls;
};

TEST_F(ButtonTest, ATapOnTheButtonRunsItsListenersInOrder) {
  button->AddListener(Record("a"));
  button->AddListener(Record("b"));
  EXPECT_TRUE(Click(*button));
  EXPECT_EQ(calls, (Calls{"a", "b"}));

  // Press runs the same listeners from code, without the pointer, and both ways report whether the
  // click was accepted.
  EXPECT_TRUE(button->Press());
  EXPECT_EQ(calls, (Calls{"a", "b", "a", "b"}));

  // A tap next to it is not a click.
  calls.clear();
  // The button's rectangle begins at 100 on both axes, so this point lies on the panel only.
  Tap({50, 50});
  EXPECT_TRUE(calls.empty());
}

TEST_F(ButtonTest, AButtonThatIsNotInteractableIgnoresClicks) {
  button->AddListener(Record("a"));
  struct Way {
    const char* what;
    std::function<void(bool)> off;  // true switches the button off, false back on
  };
  const Way ways[] = {
      {"not interactable", [&](bool off) { button->SetInteractable(!off); }},
      {"disabled", [&](bool off) { button->SetEnabled(!off); }},
      {"parent inactive", [&](bool off) { panel->gameObject().SetActive(!off); }},
  };
  // Each way is undone before the next is tried, so every refusal comes from one cause alone. The
  // single "a" afterwards shows that the listener survived being switched off and that the refused
  // clicks were not saved up.
  for (const Way& way : ways) {
    SCOPED_TRACE(way.what);
    calls.clear();
    way.off(true);
    EXPECT_FALSE(button->IsInteractable());
    EXPECT_FALSE(Click(*button));
    EXPECT_FALSE(button->Press());
    EXPECT_TRUE(calls.empty());
    way.off(false);
    EXPECT_TRUE(Click(*button));
    EXPECT_EQ(calls, (Calls{"a"}));
  }
}

TEST_F(ButtonTest, ListenersChangedDuringAClickTakeEffectFromTheNextClick) {
  // Declared before the listeners because the first one refers to a and b by reference. Both are
  // assigned by the time a click runs it.
  Subscription a, b, d;
  a = button->AddListener([&] {
    calls.push_back("a");
    EXPECT_TRUE(button->RemoveListener(a));  // itself
    EXPECT_TRUE(button->RemoveListener(b));  // one still to come in this click
    d = button->AddListener(Record("d"));
  });
  b = button->AddListener(Record("b"));
  button->AddListener(Record("c"));

  EXPECT_TRUE(Click(*button));
  EXPECT_EQ(calls, (Calls{"a", "b", "c"}));  // the click runs the listeners it started with
  calls.clear();
  // The changes made in the first click show now: a and b are gone, and d runs after c because it
  // was added last.
  EXPECT_TRUE(Click(*button));
  EXPECT_EQ(calls, (Calls{"c", "d"}));

  // Removing every listener from inside a click: this click still finishes.
  calls.clear();
  // The listeners are now c, d, this one and e. It records nothing itself, and e still runs after
  // it has emptied the list.
  button->AddListener([&] { button->RemoveAllListeners(); });
  button->AddListener(Record("e"));
  EXPECT_TRUE(button->Press());
  EXPECT_EQ(calls, (Calls{"c", "d", "e"}));
  EXPECT_EQ(button->listenerCount(), 0u);
  // A subscription already dropped by RemoveAllListeners can be passed again and simply reports
  // false, and adding an empty function gives a subscription that tests as false.
  EXPECT_FALSE(button->RemoveListener(d));
  EXPECT_FALSE(button->AddListener(nullptr));
}

TEST_F(ButtonTest, AThrowingListenerIsLoggedAndTheNextOneRuns) {
  button->AddListener([] { throw std::runtime_error("listener failed"); });
  // An int is not a std::exception and carries no message, so it is checked through the total of
  // two logged exceptions rather than by its text.
  button->AddListener([] { throw 42; });
  button->AddListener(Record("after"));
  EXPECT_TRUE(Click(*button));
  EXPECT_EQ(calls, (Calls{"after"}));
  EXPECT_EQ(log().Count(LogType::Exception, "listener failed"), 1u);
  EXPECT_EQ(log().Messages(LogType::Exception).size(), 2u);
}

TEST_F(ButtonTest, ACoveredButtonIsNotClicked) {
  button->AddListener(Record("a"));
  engine::Canvas& popup = MakeCanvas("Popup", 1);
  // The blocker fills the popup canvas and so lies over the button, taking the pointer although it
  // has no listener of its own.
  MakeImage(*popup.rectTransform(), "blocker", {0, 0}, {1080, 1920});
  EXPECT_FALSE(Click(*button));
  EXPECT_TRUE(calls.empty());
}

}  // namespace
