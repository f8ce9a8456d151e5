// UI scenes from templates: rect layouts, graphics and buttons read from JSON work as built ones.

#include <gtest/gtest.h>

#include "platform/resources/template.h"
#include "platform/ui/text.h"
#include "platform/ui/ui_template_types.h"
#include "tests/support/ui_helpers.h"

namespace {

using engine::Vector2;

// The registry is filled in the constructor and handed to both Parse and WriteTemplate, so a scene
// is read and written back with the same set of types.
class UiTemplateTest : public testing_support::UiFixture {
 protected:
  UiTemplateTest() { engine::RegisterUiTemplateTypes(registry); }
  // A parse failure is recorded here with the parser's own message but does not stop the test, and
  // the null pointer is still returned. A caller therefore asserts on the result before it
  // dereferences it.
  std::shared_ptr<const engine::Template> Read(const char* text) {
    std::string error;
    auto t = engine::Template::Parse(text, "ui", "ui", error, registry);
    EXPECT_NE(t, nullptr) << error;
    return t;
  }
  engine::TemplateRegistry registry;
};

// Play has both anchors and its pivot at the lower-left corner, so its anchoredPosition is where
// its own lower-left corner goes and its sizeDelta is its full size: (100, 50) to (300, 150).
const char* kPanel = R"({"root": {
  "name": "Canvas", "transform": {"type": "RectTransform"},
  "components": [{"type": "Canvas", "sortingOrder": 5}],
  "children": [
    {"name": "Play", "transform": {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0],
                                   "sizeDelta": [200, 100], "anchoredPosition": [100, 50]},
     "components": [{"type": "Image", "color": "#00FF00", "sprite": "button", "fillAmount": 0.5, "fillMethod": "Horizontal"},
                    {"type": "Button", "interactable": true}],
     "children": [{"name": "Label", "transform": {"type": "RectTransform"},
                   "components": [{"type": "Text", "text": "<b>Play</b>", "fontSize": 40, "alignment": "MiddleCenter",
                                   "raycastTarget": false}]}]}
  ]}})";

TEST_F(UiTemplateTest, TemplateUiLaysOutAndTakesClicks) {
  const auto panel = Read(kPanel);
  ASSERT_NE(panel, nullptr);
  engine::GameObject* root = engine::Instantiate(*panel);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->GetComponent<engine::Canvas>()->sortingOrder(), 5);
  engine::GameObject& play = root->transform().Find("Play")->gameObject();
  // The cast is unchecked: it holds because the template gives Play a transform of type
  // RectTransform.
  auto& rect = static_cast<engine::RectTransform&>(play.transform());
  // Corner 0 is the lower left and corner 2 the upper right: 100 + 200 = 300 across and 50 + 100 =
  // 150 up.
  const auto corners = rect.GetWorldCorners();
  EXPECT_NEAR(corners[0].x, 100, 1e-3);
  EXPECT_NEAR(corners[0].y, 50, 1e-3);
  EXPECT_NEAR(corners[2].x, 300, 1e-3);
  EXPECT_NEAR(corners[2].y, 150, 1e-3);
  const auto& image = *play.GetComponent<engine::Image>();
  EXPECT_EQ(image.color(), engine::Color(0, 1, 0, 1));
  EXPECT_EQ(image.sprite(), "button");
  EXPECT_FLOAT_EQ(image.fillAmount(), 0.5f);
  EXPECT_EQ(image.fillMethod(), engine::FillMethod::Horizontal);
  const auto& label = *root->transform().Find("Play/Label")->GetComponent<engine::Text>();
  EXPECT_EQ(label.text(), "<b>Play</b>");
  EXPECT_EQ(label.alignment(), engine::TextAnchor::MiddleCenter);
  EXPECT_FALSE(label.raycastTarget());

  // The listener below refers to this local, so a click has to arrive before the test body ends.
  int clicks = 0;
  play.GetComponent<engine::Button>()->AddListener([&] { ++clicks; });
  Tap({150, 100});  // the label lets the tap through to the button's image
  EXPECT_EQ(clicks, 1);

  // Written back and read again, the same layout.
  const auto again = Read(engine::WriteTemplate(*root, registry).dump().c_str());
  // The dumped string was a temporary that lived until the end of the statement above, long enough
  // for Parse to finish with its pointer.
  ASSERT_NE(again, nullptr);
  engine::GameObject* copy = engine::Instantiate(*again);
  // The first panel still exists, so there are now two objects called Play; the search starts at
  // the copy's root to get the new one.
  const auto& copyRect = static_cast<engine::RectTransform&>(copy->transform().Find("Play")->gameObject().transform());
  EXPECT_EQ(copyRect.sizeDelta(), Vector2(200, 100));
  EXPECT_EQ(copyRect.anchoredPosition(), Vector2(100, 50));
}

TEST_F(UiTemplateTest, ACanvasLaidOutForThePhoneScalesFromItsTemplate) {
  // The screen is half the reference resolution on both axes (540 of 1080, 960 of 1920), so the
  // scale is 0.5 whichever axis decides it. It is set before the scene is instantiated and
  // measured.
  engine::Screen::SetResolution(540, 960, true);
  const auto ui = Read(R"({"root": {
    "name": "UI", "transform": {"type": "RectTransform"},
    "components": [{"type": "Canvas", "referenceResolution": [1080, 1920]}],
    "children": [{"name": "Box", "transform": {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [0, 0],
                                               "pivot": [0, 0], "sizeDelta": [200, 100], "anchoredPosition": [100, 50]},
                  "components": [{"type": "Image"}]}]}})");
  ASSERT_NE(ui, nullptr);
  engine::GameObject* root = engine::Instantiate(*ui);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->GetComponent<engine::Canvas>()->referenceResolution(), Vector2(1080, 1920));
  const auto& box = static_cast<engine::RectTransform&>(root->transform().Find("Box")->transform());
  // At scale 0.5 the box's near corner (100, 50) lands on (50, 25), and its far corner (300, 150)
  // on (150, 75).
  const auto corners = box.GetWorldCorners();
  EXPECT_NEAR(corners[0].x, 50, 1e-3);
  EXPECT_NEAR(corners[0].y, 25, 1e-3);
  EXPECT_NEAR(corners[2].x, 150, 1e-3);
  EXPECT_NEAR(corners[2].y, 75, 1e-3);

  const auto written = engine::WriteTemplate(*root, registry);
  // Index 0 is the Canvas, the root's only component in the template. The JSON library compares
  // numbers by value, so it does not matter whether they were written as integers or as floats.
  EXPECT_EQ(written["root"]["components"][0]["referenceResolution"], nlohmann::json::parse("[1080, 1920]"))
      << written.dump();
}

TEST_F(UiTemplateTest, WrongUiValuesAreRefused) {
  struct Case {
    const char* text;
    // A fragment of the expected message, looked up with find, so the wording around it may change
    // without breaking the case.
    const char* error;
  };
  // Each case goes wrong in one way: a name outside an enumeration, an array of the wrong length,
  // a type that can't be added, a field that does not exist.
  const Case cases[] = {
      {R"({"root": {"components": [{"type": "Text", "alignment": "Centre"}]}})", "'Centre' is not one of UpperLeft"},
      {R"({"root": {"transform": {"type": "RectTransform", "sizeDelta": [1]}}})", "field 'sizeDelta': expected [x, y]"},
      {R"({"root": {"components": [{"type": "Graphic"}]}})", "the type can't be added to an object"},
      {R"({"root": {"components": [{"type": "Button", "onClick": []}]}})", "field 'onClick': there is no such field"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Declared inside the loop, so a message left by an earlier case can't satisfy this one.
    std::string error;
    EXPECT_EQ(engine::Template::Parse(c.text, "ui", "ui", error, registry), nullptr);
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
}

}  // namespace
