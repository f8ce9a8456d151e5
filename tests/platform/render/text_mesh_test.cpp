// 3D text: what it shows is kept exactly (rich text included), it is centred on its object unless
// told otherwise, and sizes that are no sizes are refused.

#include "platform/render/text_mesh.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/core/game_object.h"
#include "tests/support/world_fixture.h"

namespace {

using engine::Color;
using engine::TextAlignment;
using engine::TextAnchor;
using engine::TextMesh;

class TextMeshTest : public testing_support::WorldFixture {
 protected:
  // The object's name matters: the warnings checked below are found by the text "TextMesh
  // 'Label'", so a renamed object would leave their counts at zero.
  TextMesh& Make() { return world().CreateGameObject("Label").AddComponent<TextMesh>(); }
};

TEST_F(TextMeshTest, ANewTextIsCentredWhiteAndOneUnitHigh) {
  const TextMesh& t = Make();
  EXPECT_EQ(t.text(), "");
  EXPECT_EQ(t.anchor(), TextAnchor::MiddleCenter);
  EXPECT_EQ(t.alignment(), TextAlignment::Center);
  EXPECT_EQ(t.color(), Color::white());
  EXPECT_FLOAT_EQ(t.characterSize(), 1.0f);
}

TEST_F(TextMeshTest, KeepsWhatItIsGiven) {
  TextMesh& t = Make();
  t.SetText("<b>x</b><color=#FFCC00>3</color>\nbonus");
  EXPECT_EQ(t.text(), "<b>x</b><color=#FFCC00>3</color>\nbonus");
  // A null pointer empties the text; it does not leave the earlier markup standing. The cast gives
  // the null its character pointer type.
  t.SetText(static_cast<const char*>(nullptr));
  EXPECT_EQ(t.text(), "");
  t.SetAnchor(TextAnchor::LowerRight);
  t.SetAlignment(TextAlignment::Left);
  t.SetColor({0.1f, 0.2f, 0.3f, 0.4f});
  t.SetCharacterSize(2.5f);
  t.SetFontSize(32);
  EXPECT_EQ(t.anchor(), TextAnchor::LowerRight);
  EXPECT_EQ(t.alignment(), TextAlignment::Left);
  EXPECT_EQ(t.color(), (Color{0.1f, 0.2f, 0.3f, 0.4f}));
  EXPECT_FLOAT_EQ(t.characterSize(), 2.5f);
  EXPECT_EQ(t.fontSize(), 32);
}

TEST_F(TextMeshTest, SizesThatAreNoSizesAreRefusedWithAWarning) {
  TextMesh& t = Make();
  // The valid size is 2, not the default 1, so a refusal that fell back to the default would show
  // up as a failure.
  t.SetCharacterSize(2);
  for (float bad : {0.0f, -1.0f, NAN, INFINITY}) {
    // Emptied for each bad value, so the count of one belongs to that value alone.
    log().Clear();
    t.SetCharacterSize(bad);
    EXPECT_FLOAT_EQ(t.characterSize(), 2.0f);
    EXPECT_EQ(log().CountContaining("TextMesh 'Label': SetCharacterSize:"), 1u) << bad;
  }
  t.SetFontSize(0);
  // No font size was set before, so this is the starting value: the refused 0 left it as it was.
  EXPECT_EQ(t.fontSize(), 64);
  EXPECT_EQ(log().CountContaining("TextMesh 'Label': SetFontSize: 0 is below 1"), 1u);
}

}  // namespace
