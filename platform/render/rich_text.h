#pragma once
// Rich text: the tags a UI text or text mesh may carry, read into runs of one style each, for a
// backend to lay out and draw.
//
//   <b>bold</b>  <i>italic</i>  <size=48>bigger</size>
//   <color=#02CE55>green</color>  <color=#FF000080>half-seen red</color>  <color=orange>…</color>
//
// Tags nest (one stack per kind, so </b> closes the latest <b> whatever opened after it); a tag
// left open applies to the end. Anything else that looks like a tag (an unknown name, a colour
// that does not parse, a size that is not a positive number of at most kMaxRichTextSize pixels,
// a '<' without its '>', a closing tag with nothing open) stays in the text as written, so a
// stray '<' in a message is shown, never swallowed. Newlines stay in the runs' text.
//
// Texts come from outside too (remote strings), so the reader never throws and takes time in
// proportion to the length whatever the nesting.
//
//   for (const engine::RichTextRun& run : engine::ParseRichText(draw.text, draw.color, draw.fontSize, draw.scale))
//     DrawRun(run);

#include <string>
#include <string_view>
#include <vector>

#include "platform/core/math.h"

namespace engine {

// Larger <size=N> tags are kept as text: nobody means them, and glyphs that large would take a
// backend's memory.
inline constexpr float kMaxRichTextSize = 1000;

struct RichTextRun {
  std::string text;
  Color color;  // a tag's colour, its alpha times the base alpha, so fading a text fades every run
  float size = 0;  // pixels
  bool bold = false;
  bool italic = false;

  bool operator==(const RichTextRun&) const = default;
};

// The runs of `text` in order, empty ones left out and neighbours of the same style merged.
// Untagged text has the base colour and size; <size=N> gives N times sizeScale (the canvas
// scale, for a UI text laid out in reference pixels).
[[nodiscard]] std::vector<RichTextRun> ParseRichText(std::string_view text, Color base, float baseSize,
                                                     float sizeScale = 1);

}  // namespace engine
