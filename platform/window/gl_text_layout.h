#pragma once
// Text layout for the window's renderer: rich-text runs laid out with the fonts' own metrics into
// a block of lines (runs on a line share a baseline; lines break at '\n' and wrap at spaces to a
// width), then rasterised into one premultiplied RGBA image that the renderer keeps as a texture.
//
//   const auto runs = engine::ParseRichText(draw.text, draw.color, draw.fontSize, draw.scale);
//   const engine::TextLayout layout = engine::LayoutText(fonts, runs, width, 0.5f);
//   const std::vector<std::uint8_t> image = engine::RasterizeText(fonts, layout);

#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/math.h"
#include "platform/render/rich_text.h"
#include "platform/window/font_set.h"

namespace engine {

// Blocks are cut to this many pixels a side: a remote string of a million characters must not
// ask the driver for a texture it can't make.
inline constexpr int kMaxTextBlockPixels = 4096;

// One stretch of a single style on one line.
struct TextPiece {
  std::string text;
  int pixelSize = 0;
  FontStyle style;
  Color color;
  int x = 0;  // left edge in the block, pixels from the left
  int y = 0;  // top of the face's box in the block, pixels from the top
  int width = 0;
};

struct TextLayout {
  int width = 0;   // pixels, at most kMaxTextBlockPixels
  int height = 0;  // pixels, at most kMaxTextBlockPixels
  int lineCount = 0;
  std::vector<TextPiece> pieces;
};

// `wrapWidth` below 1: lines break only at '\n'. `lineAlign` places each line in the block's
// width: 0 left, 0.5 centred, 1 right. A word wider than the wrap width keeps a line to itself.
[[nodiscard]] TextLayout LayoutText(FontSet& fonts, const std::vector<RichTextRun>& runs, float wrapWidth,
                                    float lineAlign);

// width * height * 4 bytes, rows top to bottom, colour premultiplied by alpha (so a scaled and
// filtered text keeps no dark fringe). Empty for an empty layout.
[[nodiscard]] std::vector<std::uint8_t> RasterizeText(FontSet& fonts, const TextLayout& layout);

}  // namespace engine
