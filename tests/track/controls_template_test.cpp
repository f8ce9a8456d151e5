// The controls and tutorials as the game UI template names them: the fields arrive, the panel's
// buttons work from a template alone, and a tutorial type or input mode outside the set is
// refused by name.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/resources/template.h"
#include "platform/resources/template_registry.h"
#include "platform/setup/platform_template_types.h"
#include "tests/track/controls_fixture.h"
#include "track/tap_tutorial.h"
#include "track/time_scale_changer.h"
#include "track/track_template_types.h"
#include "track/tutorial_behaviour.h"
#include "track/tutorial_controller.h"
#include "track/ui_skinny_fat_bar.h"

namespace controls_test {
namespace {

// A UI template kept as a string is parsed, built and inspected component by component, and two
// small broken templates are parsed for their error text. Objects point at one another through
// ids: a "ref" names the "id" of another object, or of its own. The fixture registers the platform
// and track types first, Read parses against that registry, Instantiate builds the tree, and Find
// fetches the components to compare with the values written here. A changed name, id or number in
// this text has to be changed in the expectations too.
const char* kUi = R"({"root": {"name": "UI", "transform": {"type": "RectTransform"}, "components": [{"type": "Canvas"}],
 "children": [
  {"name": "Input", "id": "input", "transform": {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
   "components": [{"type": "Image"}, {"type": "InputController", "InputType": "ScreenSpace",
                                      "_raycastCatcher": {"ref": "input"}, "_active": false}]},
  {"name": "Bar", "components": [{"type": "UISkinnyFatBar", "_imgFill": {"ref": "fill"}}],
   "transform": {"type": "RectTransform"},
   "children": [{"name": "Fill", "id": "fill", "transform": {"type": "RectTransform"}, "components": [{"type": "Image"}]}]},
  {"name": "Panel", "transform": {"type": "RectTransform"},
   "components": [{"type": "TransformPanelBehaviour", "_skinnyButtonImg": {"ref": "skinny"},
                   "_fitButtonImg": {"ref": "fit"}, "_fatButtonImg": {"ref": "fat"},
                   "_greenButtonImg": "Selected", "_blueButtonImg": "Plain"}],
   "children": [{"name": "Buttons", "transform": {"type": "RectTransform"}, "children": [
     {"name": "Skinny", "id": "skinny", "transform": {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0], "anchoredPosition": [0, 0], "sizeDelta": [300, 200]},
      "components": [{"type": "Image"}, {"type": "Button"}]},
     {"name": "Fit", "id": "fit", "transform": {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0], "anchoredPosition": [300, 0], "sizeDelta": [300, 200]},
      "components": [{"type": "Image"}, {"type": "Button"}]},
     {"name": "Fat", "id": "fat", "transform": {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0], "anchoredPosition": [600, 0], "sizeDelta": [300, 200]},
      "components": [{"type": "Image"}, {"type": "Button"}]}]}]},
  {"name": "Tutorials", "components": [{"type": "TutorialController",
     "_tutorialDictionary": {"m_keys": ["Tap"], "m_values": [{"ref": "tap"}]}}],
   "children": [{"name": "Tap", "id": "tap", "active": false, "transform": {"type": "RectTransform"},
     "components": [{"type": "TapTutorial", "HandImage": {"ref": "hand"}, "SpeedMultiplier": 1,
                     "_initialScale": [1.5, 1.5, 1]}],
     "children": [{"name": "Hand", "id": "hand", "transform": {"type": "RectTransform"}}]}]},
  {"name": "Prompt", "components": [{"type": "TutorialBehaviour", "_needCharacterState": "Fit", "_timeScale": 0.2,
                                      "_text": "Tap FIT"},
                                     {"type": "TimeScaleChanger", "_timeScale": 0.3, "_duration": 0.75}]}
]}})";

class ControlsTemplateTest : public ControlsFixture {
 protected:
  // The template mixes platform types such as Canvas and Image with track types such as
  // InputController, so both sets must be registered before Read is called.
  ControlsTemplateTest() {
    engine::RegisterPlatformTemplateTypes(registry);
    RegisterTrackTemplateTypes(registry);
  }
  // The text comes from the argument; the two path strings are labels, and the second is the name
  // the refusal test looks for in the error. A refused template gives null, with the reason in
  // error.
  std::shared_ptr<const engine::Template> Read(const std::string& text, std::string& error) {
    return engine::Template::Parse(text, "Prefabs/TestUI", "Prefabs/TestUI.json", error, registry);
  }
  // Returns a reference, so a missing component has to throw; GoogleTest reports the exception as
  // a failure of the test. Inactive objects are searched as well, since parts of a UI may start
  // hidden, as the Tap tutorial does.
  template <class T>
  T& Find() {
    T* found = world().FindObjectOfType<T>(/*includeInactive=*/true);
    if (found == nullptr) throw std::runtime_error("missing component");
    return *found;
  }

  engine::TemplateRegistry registry;
};

TEST_F(ControlsTemplateTest, EveryFieldArrivesAndThePanelWiresItsButtons) {
  std::string error;
  const auto ui = Read(kUi, error);
  ASSERT_NE(ui, nullptr) << error;
  ASSERT_NE(engine::Instantiate(*ui), nullptr);
  // Gives the components their start, which the bar needs before it is the instance.
  RunFrames(1);

  auto& input = Find<InputController>();
  EXPECT_EQ(input.InputType, InputType::ScreenSpace);
  EXPECT_FALSE(input._active);
  // The reference names the id of the object that holds the controller, so this also covers an
  // object referring to itself.
  EXPECT_EQ(input._raycastCatcher->gameObject().name(), "Input");

  auto& bar = Find<UISkinnyFatBar>();
  EXPECT_EQ(UISkinnyFatBar::Instance(), &bar);
  EXPECT_EQ(bar._imgFill->gameObject().name(), "Fill");

  auto& tutorials = Find<TutorialController>();
  // The dictionary is written as two parallel lists, m_keys and m_values, so "Tap" belongs to the
  // first value, the reference to the object with id "tap".
  const engine::Ref<TutorialBase>* tap = tutorials._tutorialDictionary.Find(TutorialType::Tap);
  ASSERT_NE(tap, nullptr);
  // The entry is held as a TutorialBase. Checking the real type here is what makes the static_cast
  // on the next line valid.
  ASSERT_NE(dynamic_cast<TapTutorial*>(tap->Get()), nullptr);
  EXPECT_EQ(static_cast<TapTutorial*>(tap->Get())->_initialScale, (Vector3{1.5f, 1.5f, 1}));
  EXPECT_EQ(tap->Get()->HandImage->gameObject().name(), "Hand");

  auto& prompt = Find<TutorialBehaviour>();
  EXPECT_EQ(prompt._needCharacterState, CharacterState::Fit);
  EXPECT_FLOAT_EQ(prompt._timeScale, 0.2f);
  EXPECT_EQ(prompt._text, "Tap FIT");
  EXPECT_FLOAT_EQ(Find<TimeScaleChanger>()._duration, 0.75f);

  auto& panel = Find<TransformPanelBehaviour>();
  EXPECT_EQ(panel._greenButtonImg, "Selected");
  std::vector<CharacterState> broadcast;
  const engine::ScopedSubscription listen =
      TransformPanelBehaviour::CharacterStateChanged.Connect([&](CharacterState s) { broadcast.push_back(s); });
  // The template sets the three images but no button fields, so the panel has to find the Button
  // beside each image. The press order differs from the order of the children, so swapped buttons
  // would show up in the recorded list.
  for (CharacterState s : {CharacterState::Fat, CharacterState::Skinny, CharacterState::Fit})
    ASSERT_TRUE(Click(*panel.ButtonOf(s))) << ToString(s);
  EXPECT_EQ(broadcast, (std::vector<CharacterState>{CharacterState::Fat, CharacterState::Skinny, CharacterState::Fit}));
  // Fit was pressed last and keeps the selected sprite; Fat was pressed first and must have gone
  // back to the plain one.
  EXPECT_EQ(panel._fitButtonImg->sprite(), "Selected");
  EXPECT_EQ(panel._fatButtonImg->sprite(), "Plain");
}

TEST_F(ControlsTemplateTest, NamesOutsideTheSetsAreRefusedByName) {
  struct Case {
    const char* component;
    const char* expected;
  };
  // One bad name sits in a plain field and the other in a dictionary key, so both ways of reading
  // a name are covered. The expected text lists the whole set, so adding an input mode or tutorial
  // type means extending it here. The single null value matches the single key, leaving the key as
  // the thing to refuse.
  for (const Case& c : {
           Case{R"({"type": "InputController", "InputType": "Joystick"})",
                "'Joystick' is not one of LocalJoystick, ScreenSpace, ScaledScreenSpace"},
           Case{R"({"type": "TutorialController", "_tutorialDictionary": {"m_keys": ["Swipe"], "m_values": [null]}})",
                "'Swipe' is not one of Tap, Drag"},
       }) {
    // Wraps the component in the smallest template, one root object. Nothing is instantiated: the
    // refusal has to come from parsing.
    const std::string text = std::string(R"({"root": {"name": "UI", "components": [)") + c.component + "]}}";
    std::string error;
    EXPECT_EQ(Read(text, error), nullptr) << c.component;
    EXPECT_NE(error.find("Prefabs/TestUI.json"), std::string::npos) << error;
    EXPECT_NE(error.find(c.expected), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace controls_test
