// Image and Text: fill amounts held to 0..1, strings kept exactly as given, null strings,
// font sizes that make no sense.

#include <gtest/gtest.h>

#include <limits>

#include "platform/ui/image.h"
#include "platform/ui/text.h"
#include "tests/support/ui_helpers.h"

namespace {

using engine::Image;
using engine::LogType;
using engine::Text;

// Checks what Image and Text do with values at or beyond the edge of what they accept: some are
// clamped, null becomes an empty string, and others are refused with a warning while the old value
// stays. Each test makes its component with Make, sets values and reads them back, together with
// the log.
class GraphicTest : public testing_support::UiFixture {
 protected:
  template <class T>
  T& Make(const char* name) {
    return world().CreateGameObject<engine::RectTransform>(name).AddComponent<T>();
  }
};

TEST_F(GraphicTest, FillAmountIsClampedToZeroToOneAndNotANumberRefused) {
  Image& bar = Make<Image>("bar");
  EXPECT_EQ(bar.fillAmount(), 1.0f);
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    float set, expected;
  };
  // Infinities are clamped like other values out of range; only NaN, tested below, is refused.
  const Case cases[] = {{0.1f, 0.1f}, {0.5f, 0.5f}, {1.0f, 1.0f}, {0.0f, 0.0f}, {1.2f, 1.0f},
                        {-0.3f, 0.0f}, {inf, 1.0f}, {-inf, 0.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.set);
    bar.SetFillAmount(c.set);
    EXPECT_EQ(bar.fillAmount(), c.expected);
  }
  EXPECT_TRUE(log().Entries().empty());  // clamping is the answer, not a fault

  // The table left 0 behind; 0.5 cannot be mistaken for a clamp to either end.
  bar.SetFillAmount(0.5f);
  bar.SetFillAmount(std::numeric_limits<float>::quiet_NaN());
  EXPECT_EQ(bar.fillAmount(), 0.5f);
  EXPECT_TRUE(log().Has(LogType::Warning, "Image: 'bar' ignores a fill amount that is not a number"));
}

TEST_F(GraphicTest, StringsAreKeptAsGivenAndNullIsEmpty) {
  Text& header = Make<Text>("header");
  const char* rich = "<b><color=#02CE55>Allow now</color></b>, so you will not be distracted by random ads later!";
  header.SetText(rich);
  EXPECT_EQ(header.text(), rich);
  // The text was set before, so an empty result shows that null replaces it and is not ignored.
  header.SetText(static_cast<const char*>(nullptr));
  EXPECT_EQ(header.text(), "");

  Image& icon = Make<Image>("icon");
  icon.SetSprite("green_button");
  EXPECT_EQ(icon.sprite(), "green_button");
  icon.SetSprite(nullptr);
  EXPECT_EQ(icon.sprite(), "");
}

TEST_F(GraphicTest, FontSizeBelowOneIsRefused) {
  Text& label = Make<Text>("label");
  // A valid size first, so that both refusals have something to keep.
  label.SetFontSize(48);
  label.SetFontSize(0);
  label.SetFontSize(-12);
  EXPECT_EQ(label.fontSize(), 48);
  EXPECT_TRUE(log().Has(LogType::Warning, "Text: 'label' ignores the font size 0"));
  EXPECT_TRUE(log().Has(LogType::Warning, "Text: 'label' ignores the font size -12"));
}

}  // namespace
