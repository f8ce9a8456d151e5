// The window's fonts: the distribution's faces open at any size on demand, once per size and
// style, and a font file that can't be read is a line naming it, never a crash. No display needed.

#include "platform/window/font_set.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

using engine::FontSet;
using engine::FontStyle;

// The check here is non-fatal, since a gtest ASSERT cannot be used in a function that returns a
// value. On failure the caller gets null and must assert on it before using the fonts.
std::unique_ptr<FontSet> OpenDefault() {
  std::string error;
  auto fonts = FontSet::Open(FontSet::kDefaultRegularFont, FontSet::kDefaultBoldFont, error);
  EXPECT_TRUE(fonts) << error;
  return fonts;
}

TEST(FontSet, MeasuresLargerAtLargerSizesAndBoldWider) {
  auto fonts = OpenDefault();
  ASSERT_TRUE(fonts);
  const engine::FontMetrics small = fonts->Metrics(12), large = fonts->Metrics(48);
  EXPECT_GT(small.ascent, 0);
  EXPECT_LE(small.descent, 0);
  // Descent is zero or negative, so subtracting it adds the depth below the baseline: an ascent of
  // 11 and a descent of -3 need a line of at least 14.
  EXPECT_GE(small.lineSkip, small.ascent - small.descent);
  // 48 / 12 = 4; the tolerance leaves room for rounding, which weighs most at the small size.
  EXPECT_NEAR(static_cast<double>(large.lineSkip) / small.lineSkip, 4.0, 0.4);
  EXPECT_NEAR(static_cast<double>(fonts->TextWidth("Hello", 48)) / fonts->TextWidth("Hello", 12), 4.0, 0.5);
  EXPECT_GT(fonts->TextWidth("Hello", 24, {.bold = true}), fonts->TextWidth("Hello", 24));
  EXPECT_EQ(fonts->TextWidth("", 24), 0);
}

TEST(FontSet, OpensEachSizeAndStyleOnceAndClampsSizesIntoItsRange) {
  auto fonts = OpenDefault();
  ASSERT_TRUE(fonts);
  // Counted relative to this value, so faces already open after Open do not matter.
  const std::size_t before = fonts->OpenFaceCount();
  TTF_Font* face = fonts->Font(30);
  ASSERT_NE(face, nullptr);
  EXPECT_EQ(fonts->Font(30), face);
  EXPECT_EQ(fonts->OpenFaceCount(), before + 1);
  EXPECT_NE(fonts->Font(30, {.bold = true}), face);
  EXPECT_NE(fonts->Font(30, {.italic = true}), face);
  // Regular, bold and italic at 30 make three; the repeated request added none.
  EXPECT_EQ(fonts->OpenFaceCount(), before + 3);

  // Equal pointers show that an out-of-range size shares the face of the nearest limit instead of
  // opening its own.
  EXPECT_EQ(fonts->Font(0), fonts->Font(FontSet::kMinPixelSize));
  EXPECT_EQ(fonts->Font(-20), fonts->Font(FontSet::kMinPixelSize));
  EXPECT_EQ(fonts->Font(1 << 20), fonts->Font(FontSet::kMaxPixelSize));
  EXPECT_LT(fonts->Metrics(1 << 20).lineSkip, 2 * FontSet::kMaxPixelSize);
}

TEST(FontSet, AFontFileThatCannotBeReadIsAnErrorNamingIt) {
  const std::filesystem::path folder = std::filesystem::path(::testing::TempDir()) / "font_set_test";
  std::filesystem::create_directories(folder);
  const std::string notAFont = (folder / "notes.ttf").string();
  // The temporary stream closes at the end of this statement, so the text is on disk before Open
  // reads it.
  std::ofstream(notAFont) << "these are not glyphs\n";
  const std::string missing = (folder / "no-such-font.ttf").string();
  struct Case {
    std::string regular, bold, named;
  };
  // One bad file of the pair is enough to fail the whole open, whichever style it is for.
  const Case cases[] = {
      {missing, FontSet::kDefaultBoldFont, missing},
      {FontSet::kDefaultRegularFont, missing, missing},
      {notAFont, FontSet::kDefaultBoldFont, notAFont},
      {"", FontSet::kDefaultBoldFont, "''"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.named);
    // Fresh for each case: two cases expect the same path, so a message left from the first could
    // pass the second.
    std::string error;
    EXPECT_EQ(FontSet::Open(c.regular, c.bold, error), nullptr);
    EXPECT_NE(error.find(c.named), std::string::npos) << error;
  }
  // A failed open leaves the font renderer as it found it.
  auto fonts = OpenDefault();
  ASSERT_TRUE(fonts);
  EXPECT_GT(fonts->TextWidth("ok", 20), 0);
}

}  // namespace
