// Text layout with the real fonts: where lines break and wrap, that words crossing style runs stay
// whole, that runs of a line share its baseline, how lines line up in the block, and the
// rasterised block's colours. No display needed.

#include "platform/window/gl_text_layout.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/log.h"

namespace {

using engine::Color;
using engine::FontSet;
using engine::LayoutText;
using engine::ParseRichText;
using engine::TextLayout;
using engine::TextPiece;

// The fonts are opened once for the suite and kept in a static member, so the tests share one
// FontSet and must not replace it.
class TextLayoutTest : public ::testing::Test {
 protected:
  // A failed ASSERT here only returns from this function, so SetUp checks fonts_ again: a fatal
  // failure there skips the test body before fonts() or Layout() dereferences null.
  static void SetUpTestSuite() {
    std::string error;
    fonts_ = FontSet::Open(FontSet::kDefaultRegularFont, FontSet::kDefaultBoldFont, error);
    ASSERT_TRUE(fonts_) << error;
  }
  static void TearDownTestSuite() { fonts_.reset(); }
  void SetUp() override { ASSERT_TRUE(fonts_); }

  static FontSet& fonts() { return *fonts_; }
  static TextLayout Layout(const std::string& text, float wrap = 0, float align = 0, float size = 20) {
    return LayoutText(*fonts_, ParseRichText(text, Color::white(), size), wrap, align);
  }
  // The text of each line, top to bottom (pieces of one style; a line is the pieces at one y).
  static std::vector<std::string> Lines(const TextLayout& layout) {
    // The map's key order gives top to bottom, and pieces with equal y are joined in layout order.
    // y is a piece's top, not its baseline, so runs of different sizes on one line would come out
    // as separate entries; use this for text of one size.
    std::map<int, std::string> byTop;
    for (const TextPiece& p : layout.pieces) byTop[p.y] += p.text;
    std::vector<std::string> out;
    for (const auto& [top, text] : byTop) out.push_back(text);
    return out;
  }
  static int Width(const std::string& text, int size = 20) { return fonts_->TextWidth(text, size); }

  static inline std::unique_ptr<FontSet> fonts_;
};

TEST_F(TextLayoutTest, LinesBreakAtNewlinesAndWrapAtSpacesToTheWidth) {
  struct Case {
    const char* text;
    float wrap;
    std::vector<std::string> lines;
    int lineCount;
  };
  // The spare pixel keeps "one two" from wrapping on a rounding difference, yet is far too little
  // for "three".
  const float twoWords = static_cast<float>(Width("one two")) + 1;
  const Case cases[] = {
      {"one two three", 0, {"one two three"}, 1},
      {"one\ntwo", 0, {"one", "two"}, 2},
      {"one\n\ntwo", 0, {"one", "two"}, 3},  // the empty line counts, with no pieces
      {"one two three", twoWords, {"one two", "three"}, 2},
      {"one two   three", twoWords, {"one two", "three"}, 2},  // spaces at a wrap go with it
      {"extraordinarily a", 20, {"extraordinarily", "a"}, 2},  // a long word keeps its own line
      {"one two\nthree four", twoWords, {"one two", "three", "four"}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const TextLayout layout = Layout(c.text, c.wrap);
    EXPECT_EQ(Lines(layout), c.lines);
    EXPECT_EQ(layout.lineCount, c.lineCount);
    // Empty lines take up height too: "one\n\ntwo" has two pieces but is three line skips high.
    EXPECT_EQ(layout.height, c.lineCount * fonts().Metrics(20).lineSkip);
    // A single word wider than the limit is not split, so that case may exceed its 20 pixels. The
    // std::string makes this compare the text, not the pointers.
    if (c.wrap > 0 && c.text != std::string("extraordinarily a")) {
      EXPECT_LE(layout.width, c.wrap);
    }
  }
}

// "b" and "c" are one word in two styles: it moves to the next line whole.
TEST_F(TextLayoutTest, AWordAcrossStyleRunsWrapsWhole) {
  // The limit ends about where "b" does, so "bc" can't follow "aaa" and the break must fall at the
  // space, not at the style change.
  const float wrap = static_cast<float>(Width("aaa b")) + 1;
  const TextLayout layout = Layout("aaa <b>b</b>c", wrap);
  ASSERT_EQ(layout.lineCount, 2);
  ASSERT_EQ(layout.pieces.size(), 3u);
  EXPECT_EQ(layout.pieces[0].text, "aaa");
  EXPECT_EQ(layout.pieces[1].text, "b");
  EXPECT_TRUE(layout.pieces[1].style.bold);
  EXPECT_EQ(layout.pieces[2].text, "c");
  EXPECT_GT(layout.pieces[1].y, layout.pieces[0].y);
  EXPECT_EQ(layout.pieces[1].y, layout.pieces[2].y);
  EXPECT_EQ(layout.pieces[1].x, 0);
  // No space separates the two runs, so "c" starts exactly where "b" ends.
  EXPECT_EQ(layout.pieces[2].x, layout.pieces[1].width);
}

TEST_F(TextLayoutTest, RunsOfALineShareItsBaselineAndTheTallestSetsItsHeight) {
  const TextLayout layout = Layout("<size=40>Big</size>small", 0, 0, 20);
  ASSERT_EQ(layout.pieces.size(), 2u);
  const TextPiece& big = layout.pieces[0];
  const TextPiece& small = layout.pieces[1];
  EXPECT_EQ(big.pixelSize, 40);
  EXPECT_EQ(small.pixelSize, 20);
  // Top plus ascent is the baseline, so the smaller run sits lower by the difference of the two
  // ascents.
  EXPECT_EQ(big.y + fonts().Metrics(40).ascent, small.y + fonts().Metrics(20).ascent);
  EXPECT_EQ(layout.height, fonts().Metrics(40).lineSkip);
  EXPECT_EQ(small.x, big.width);
}

TEST_F(TextLayoutTest, EachLineIsPlacedInTheBlocksWidthByTheAlignment) {
  for (const float align : {0.0f, 0.5f, 1.0f}) {
    SCOPED_TRACE(align);
    const TextLayout layout = Layout("a\nlonger line", 0, align);
    ASSERT_EQ(layout.pieces.size(), 2u);
    const TextPiece& shortLine = layout.pieces[0];
    EXPECT_EQ(layout.width, layout.pieces[1].width);
    EXPECT_EQ(layout.pieces[1].x, 0);
    // The slack is shared out by align: with 60 pixels to spare, 0.5 puts the short line at x 30.
    // One pixel is allowed for rounding.
    EXPECT_NEAR(shortLine.x, (layout.width - shortLine.width) * align, 1);
  }
}

TEST_F(TextLayoutTest, RasterisedGlyphsArePremultipliedInTheirRunsColour) {
  const TextLayout layout = LayoutText(fonts(), ParseRichText("<color=#FF000080>W</color>", Color::white(), 30), 0, 0);
  const std::vector<std::uint8_t> image = engine::RasterizeText(fonts(), layout);
  ASSERT_EQ(image.size(), static_cast<std::size_t>(layout.width) * layout.height * 4);
  int inked = 0, maxAlpha = 0;
  for (std::size_t i = 0; i < image.size(); i += 4) {
    const int r = image[i], g = image[i + 1], b = image[i + 2], a = image[i + 3];
    EXPECT_EQ(g, 0);
    EXPECT_EQ(b, 0);
    // Premultiplied full red equals its alpha; straight colour would give 255 at half-transparent
    // pixels.
    EXPECT_NEAR(r, a, 1);
    if (a > 0) ++inked;
    maxAlpha = std::max(maxAlpha, a);
  }
  // A blank image would pass every check in the loop, so some ink is required.
  EXPECT_GT(inked, 50);
  // Fully covered pixels keep the run's own alpha, 0x80 or 128.
  EXPECT_NEAR(maxAlpha, 128, 2);
}

TEST_F(TextLayoutTest, NothingToShowIsAnEmptyBlockAndAHugeOneIsCutWithAWarning) {
  for (const char* nothing : {"", "\n", "<b></b>"}) {
    SCOPED_TRACE(nothing);
    const TextLayout layout = Layout(nothing);
    EXPECT_EQ(layout.width, 0);
    EXPECT_TRUE(engine::RasterizeText(fonts(), layout).empty());
  }
  // The capture must exist before the layout call, which is what logs the warning.
  engine::LogCapture log;
  // Without wrapping, 400 letters pass 4096 pixels once each is wider than 10.24.
  const TextLayout huge = Layout(std::string(400, 'W'), 0, 0, 40);
  EXPECT_EQ(huge.width, engine::kMaxTextBlockPixels);
  EXPECT_EQ(log.CountContaining("is cut to 4096 x"), 1u);
  EXPECT_EQ(engine::RasterizeText(fonts(), huge).size(), static_cast<std::size_t>(huge.width) * huge.height * 4);
}

}  // namespace
