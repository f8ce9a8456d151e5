// Rich text: the game's own tagged texts, nesting, what is kept as text, and input that is huge,
// deep or random.

#include "platform/render/rich_text.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using engine::Color;
using engine::ParseRichText;
using engine::RichTextRun;
using Runs = std::vector<RichTextRun>;

constexpr Color kBase{1, 1, 1, 1};
constexpr float kSize = 40;

// Takes 0xRRGGBB apart byte by byte and divides by 255, so 0x02CE55 gives 2/255, 206/255 and
// 85/255. Alpha comes separately, as a byte from 0 to 255.
Color Hex(unsigned rgb, unsigned alpha = 255) {
  return {static_cast<float>(rgb >> 16 & 0xFF) / 255.0f, static_cast<float>(rgb >> 8 & 0xFF) / 255.0f,
          static_cast<float>(rgb & 0xFF) / 255.0f, static_cast<float>(alpha) / 255.0f};
}

// What a run looks like apart from its text. The defaults are the base colour and size that
// ExpectRuns hands the parser, so a field left alone means no tag has changed it.
struct Style {
  Color color = kBase;
  float size = kSize;
  bool bold = false;
  bool italic = false;
};
constexpr Style kPlain{};
constexpr Style kBold{kBase, kSize, true, false};
constexpr Style kItalic{kBase, kSize, false, true};
constexpr Style kBoldItalic{kBase, kSize, true, true};
Style Colored(Color c, bool bold = false) { return {c, kSize, bold, false}; }
Style Sized(float size) { return {kBase, size, false, false}; }

RichTextRun R(std::string text, Style style) {
  return {std::move(text), style.color, style.size, style.bold, style.italic};
}

// Used in the message of a failed comparison. std::to_string prints six decimals, so two values
// that differ only beyond the sixth look alike here although the comparison may tell them apart.
std::string Describe(const Runs& runs) {
  std::string out;
  for (const RichTextRun& r : runs)
    out += "[" + r.text + "|" + std::to_string(r.color.r) + "," + std::to_string(r.color.g) + "," +
           std::to_string(r.color.b) + "," + std::to_string(r.color.a) + "|" + std::to_string(r.size) +
           (r.bold ? "|b" : "") + (r.italic ? "|i" : "") + "]";
  return out;
}

struct Case {
  const char* text;
  Runs runs;
};

void ExpectRuns(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const Runs got = ParseRichText(c.text, kBase, kSize);
    EXPECT_EQ(got, c.runs) << "got " << Describe(got) << "\nwant " << Describe(c.runs);
  }
}

TEST(RichTextTest, TheGamesTextsReadAsTheyShow) {
  // Empty text gives no runs at all, not one empty run. Colour and bold are independent: "Allow
  // now" gets its colour inside a bold tag and stays bold.
  ExpectRuns({
      {"", {}},
      {"TAP TO RUN", {R("TAP TO RUN", kPlain)}},
      {"<b>Play</b>", {R("Play", kBold)}},
      {"<b><color=#02CE55>Allow now</color></b>, so you will not be distracted by random ads later!",
       {R("Allow now", Colored(Hex(0x02CE55), true)),
        R(", so you will not be distracted by random ads later!", kPlain)}},
      {"<b>x</b><color=#FFCC00>3</color>\nbonus",
       {R("x", kBold), R("3", Colored(Hex(0xFFCC00))), R("\nbonus", kPlain)}},
      {"<b>x3</b>", {R("x3", kBold)}},
  });
}

TEST(RichTextTest, TagsNestWithAStackPerKind) {
  // A closing tag brings back the value from before its own opening one: once blue closes, "c" is
  // red again, and once red closes, "d" has the base colour. Runs are split by a change of style,
  // not by tags: white is 255/255 = 1 in each channel, the same as kBase, so "abc" stays whole.
  ExpectRuns({
      {"<color=red>a<color=#0000ff>b</color>c</color>d",
       {R("a", Colored(Hex(0xFF0000))), R("b", Colored(Hex(0x0000FF))), R("c", Colored(Hex(0xFF0000))),
        R("d", kPlain)}},
      {"<color=#FF000080>half</color>", {R("half", Colored(Hex(0xFF0000, 0x80)))}},
      {"<color=#aBcDeF>mixed case</color>", {R("mixed case", Colored(Hex(0xABCDEF)))}},
      {"<color=orange>o</color><color=yellow>y</color><color=black>k</color>",
       {R("o", Colored(Hex(0xFFA500))), R("y", Colored(Hex(0xFFFF00))), R("k", Colored(Hex(0x000000)))}},
      {"<size=20>s<size=12.5>t</size>u</size>", {R("s", Sized(20)), R("t", Sized(12.5f)), R("u", Sized(20))}},
      // Closing follows the kind, not the order things were opened in.
      {"<b>a<i>b</b>c</i>d", {R("a", kBold), R("b", kBoldItalic), R("c", kItalic), R("d", kPlain)}},
      {"<b><b>deep</b>still</b>not", {R("deepstill", kBold), R("not", kPlain)}},
      // Left open: to the end.
      {"<i>to the end", {R("to the end", kItalic)}},
      // Same style on both sides of tags: one run.
      {"<b>a</b><b>b</b>", {R("ab", kBold)}},
      {"a<b></b>b<color=#FFFFFF>c</color>", {R("abc", kPlain)}},
      {"<color=red>line one\nline two</color>", {R("line one\nline two", Colored(Hex(0xFF0000)))}},
  });
}

TEST(RichTextTest, WhatIsNotATagStaysText) {
  // A refused opening tag opens nothing, so its closing tag has nothing to close and is kept as
  // text too, as with #GG0000. Tag names are lower case with no spaces around the equals sign, and
  // hex colours have six or eight digits, so three and seven fail. A stray opening bracket does
  // not swallow a real tag right after it.
  ExpectRuns({
      {"<u>under</u>", {R("<u>under</u>", kPlain)}},
      {"<B>upper</B>", {R("<B>upper</B>", kPlain)}},
      {"<color=#GG0000>x</color>", {R("<color=#GG0000>x</color>", kPlain)}},
      {"<color=#FFF>x", {R("<color=#FFF>x", kPlain)}},
      {"<color=#FF00001>x", {R("<color=#FF00001>x", kPlain)}},
      {"<color=chartreuse>x", {R("<color=chartreuse>x", kPlain)}},
      {"<color=>x", {R("<color=>x", kPlain)}},
      {"<color = red>x", {R("<color = red>x", kPlain)}},
      {"<size=0>x", {R("<size=0>x", kPlain)}},
      {"<size=-3>x", {R("<size=-3>x", kPlain)}},
      {"<size=abc>x", {R("<size=abc>x", kPlain)}},
      {"<size=12px>x", {R("<size=12px>x", kPlain)}},
      {"<size=nan>x", {R("<size=nan>x", kPlain)}},
      {"<size=5000>x", {R("<size=5000>x", kPlain)}},
      {"<size=>x", {R("<size=>x", kPlain)}},
      {"</b>x</color></size></i>", {R("</b>x</color></size></i>", kPlain)}},
      {"a < b and c > d", {R("a < b and c > d", kPlain)}},
      {"<b", {R("<b", kPlain)}},
      {"<color=red\n>x", {R("<color=red\n>x", kPlain)}},
      {"<b>bold <i", {R("bold <i", kBold)}},
      {"<<b>>", {R("<", kPlain), R(">", kBold)}},
      {"<b>a</b></b>", {R("a", kBold), R("</b>", kPlain)}},
  });
}

TEST(RichTextTest, TagColoursFadeWithTheTextAndTagSizesTakeTheCanvasScale) {
  const Color faded{1, 1, 1, 0.5f};
  // The tag's alpha is multiplied by the base alpha: 0x80 is 128, and 0.5 * 128 / 255 is about
  // 0.25. Only a size from a tag is scaled, 80 * 0.5 = 40.
  const Runs runs = ParseRichText("a<color=#FF000080>b</color><size=80>c</size>", faded, 20, 0.5f);
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[0].color, faded);
  EXPECT_FLOAT_EQ(runs[0].size, 20);  // the base size comes scaled already
  EXPECT_FLOAT_EQ(runs[1].color.r, 1);
  EXPECT_FLOAT_EQ(runs[1].color.a, 0.5f * 128 / 255);
  EXPECT_FLOAT_EQ(runs[2].size, 40);
}

TEST(RichTextTest, HugeAndDeepTextIsReadWithoutFailing) {
  constexpr int kDepth = 100000;
  std::string deep;
  // 300,000 tags are open at once before "core", so a reader that spent a call-stack frame on each
  // open tag could run out of stack.
  for (int i = 0; i < kDepth; ++i) deep += "<b><color=red><size=9>";
  deep += "core";
  for (int i = 0; i < kDepth; ++i) deep += "</size></color></b>";
  deep += "tail";
  EXPECT_EQ(ParseRichText(deep, kBase, kSize),
            (Runs{R("core", {Hex(0xFF0000), 9, true, false}), R("tail", kPlain)}));

  // Many '<' that open nothing: all text, in one run.
  const std::string opens(1000000, '<');
  // Looking from each bracket to the end of the text for a closing one would take about 5 * 10^11
  // steps here.
  EXPECT_EQ(ParseRichText(opens, kBase, kSize), (Runs{R(opens, kPlain)}));
  std::string nearTags;
  // Each piece looks like a colour tag until the next one starts before any closing bracket, so
  // all 1,300,000 characters stay text.
  for (int i = 0; i < 100000; ++i) nearTags += "<color=#12345";
  EXPECT_EQ(ParseRichText(nearTags, kBase, kSize), (Runs{R(nearTags, kPlain)}));
}

TEST(RichTextTest, RandomTextGivesWellFormedRuns) {
  // Pieces that make tags, near-tags and text when strung together at random.
  const std::vector<std::string> pieces = {"<", ">", "/", "b", "i", "color=", "size=", "#FF0000", "#00FF0080",
                                           "red", "12", "-1", "0", "\n", "text ", "</b>", "<b>", "</color>"};
  // The seed is fixed, so a failing text comes back on the next run. Another standard library may
  // give other texts, since the distribution's mapping is not laid down by the standard.
  std::mt19937 random(12345);
  std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
  for (int round = 0; round < 2000; ++round) {
    std::string text;
    for (int n = 0; n < 40; ++n) text += pieces[pick(random)];
    SCOPED_TRACE(text);
    const Runs runs = ParseRichText(text, kBase, kSize);
    std::size_t total = 0;
    for (std::size_t i = 0; i < runs.size(); ++i) {
      EXPECT_FALSE(runs[i].text.empty());
      total += runs[i].text.size();
      if (i > 0) {
        const RichTextRun& a = runs[i - 1];
        const RichTextRun& b = runs[i];
        // Neighbours with the same style should have been joined into one run.
        EXPECT_FALSE(a.color == b.color && a.size == b.size && a.bold == b.bold && a.italic == b.italic);
      }
    }
    EXPECT_LE(total, text.size());
    // Every character of text outside tags arrives, in order: here the letters of "text ".
    std::string letters;
    // Each find adds one letter, so what is compared is how often the piece occurs. The piece
    // holds no angle bracket, so no tag starts or ends within it and it cannot be split between
    // two runs.
    for (const RichTextRun& r : runs)
      for (std::size_t at = r.text.find("text "); at != std::string::npos; at = r.text.find("text ", at + 1))
        letters += "t";
    std::string expected;
    for (std::size_t at = text.find("text "); at != std::string::npos; at = text.find("text ", at + 1))
      expected += "t";
    EXPECT_EQ(letters, expected);
  }
}

}  // namespace
