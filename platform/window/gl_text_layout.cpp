/*
 * Lays rich text out in two stages and then paints it. LineBreaker splits the runs into lines of
 * segments, LayoutText measures these and turns them into placed pieces, and RasterizeText blends
 * the glyphs of each piece into one image. Breaking, placing and drawing all take size and style
 * from PixelSizeOf and StyleOf, so the widths used to wrap a line match the text that is drawn.
 */
#include "platform/window/gl_text_layout.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>

#include "platform/core/log.h"

namespace engine {
namespace {

// A stretch of one run's text, with the run given by index; neighbours from the same run are
// merged, so a segment maps to one piece.
struct Segment {
  std::size_t run = 0;
  std::string text;
};

// A line before it is measured: its segments, and the run whose size an empty line takes.
struct PendingLine {
  std::vector<Segment> segments;
  std::size_t run = 0;
};

// Clamping before rounding keeps huge sizes within int range; ClampSize then fits the result to
// what the fonts take.
int PixelSizeOf(const RichTextRun& run) {
  const float size = std::isfinite(run.size) ? run.size : 0.0f;
  return FontSet::ClampSize(static_cast<int>(std::lround(std::clamp(size, 0.0f, 100000.0f))));
}

FontStyle StyleOf(const RichTextRun& run) { return {run.bold, run.italic}; }

bool OnlySpaces(const std::string& s) { return s.find_first_not_of(' ') == std::string::npos; }

// Spaces may span segments: "ab " followed by "  " loses the second segment whole and leaves "ab".
// The list ends up empty if it held nothing but spaces.
void TrimTrailingSpaces(std::vector<Segment>& segments) {
  while (!segments.empty()) {
    std::string& t = segments.back().text;
    const std::size_t end = t.find_last_not_of(' ');
    if (end != std::string::npos) {
      t.erase(end + 1);
      return;
    }
    segments.pop_back();
  }
}

// Breaks the runs into lines: words (stretches between spaces, which may cross runs, as in
// "<b>x</b>3") are kept whole and moved to a new line when they would cross the wrap width.
class LineBreaker {
 public:
  // A wrap_ of 0 means no wrapping; a NaN width also fails the comparison and lands there. The
  // runs are held by reference and must outlive the breaker.
  LineBreaker(FontSet& fonts, const std::vector<RichTextRun>& runs, float wrapWidth)
      : fonts_(fonts), runs_(runs), wrap_(wrapWidth >= 1 ? wrapWidth : 0) {}

  // Goes byte by byte, which leaves UTF-8 intact because these separators never occur inside a
  // multi-byte character. A word is gathered with the spaces after it and flushed when the next
  // word starts. The lines are moved out, so an object serves one call.
  std::vector<PendingLine> Break() {
    if (runs_.empty()) return {};
    for (std::size_t r = 0; r < runs_.size(); ++r) {
      for (const char c : runs_[r].text) {
        if (c == '\n') {
          // The pending word belongs to the line being ended, so it must be placed first.
          FlushWord();
          EndLine(r, false);
        } else if (c == '\r') {
          continue;
        } else if (c == ' ') {
          Append(r, c);
          wordEndsInSpace_ = true;
        } else {
          if (wordEndsInSpace_) FlushWord();
          Append(r, c);
        }
      }
    }
    FlushWord();
    // The last line is added even when it is empty, so "a\n" gives two lines.
    EndLine(runs_.size() - 1, false);
    return std::move(lines_);
  }

 private:
  int Width(const Segment& s) {
    const RichTextRun& run = runs_[s.run];
    return fonts_.TextWidth(s.text, PixelSizeOf(run), StyleOf(run));
  }

  void Append(std::size_t run, char c) {
    if (word_.empty() || word_.back().run != run) word_.push_back({run, {}});
    word_.back().text += c;
  }

  // Only the inked part of a word has to fit. At a wrap width of 100 with 70 used, "cat "
  // measuring 35 with its space and 28 without stays, since 98 fits; the line then counts 105 and
  // the next visible word moves down. An empty line takes a word of any width, which keeps an
  // oversized word from leaving a blank line before it.
  void FlushWord() {
    if (word_.empty()) return;
    int full = 0;
    for (const Segment& s : word_) full += Width(s);
    if (wrap_ > 0 && !line_.segments.empty()) {
      std::vector<Segment> trimmed = word_;
      TrimTrailingSpaces(trimmed);
      int inked = 0;
      for (const Segment& s : trimmed) inked += Width(s);
      if (static_cast<float>(lineWidth_ + inked) > wrap_) EndLine(word_.front().run, true);
    }
    for (Segment& s : word_) {
      if (!line_.segments.empty() && line_.segments.back().run == s.run) {
        line_.segments.back().text += s.text;
      } else {
        line_.segments.push_back(std::move(s));
      }
    }
    // Added after a possible EndLine, which resets the width, so the word counts towards the line
    // it landed on.
    lineWidth_ += full;
    word_.clear();
    wordEndsInSpace_ = false;
  }

  // Spaces before a '\n' are kept and count in the line's width. The run passed in matters only
  // for a line with no segments, which needs a font to take its height from.
  void EndLine(std::size_t run, bool wrapped) {
    // Spaces where a line wraps are the break itself, not part of either line.
    if (wrapped) TrimTrailingSpaces(line_.segments);
    line_.run = line_.segments.empty() ? run : line_.segments.front().run;
    lines_.push_back(std::move(line_));
    line_ = {};
    lineWidth_ = 0;
  }

  FontSet& fonts_;
  const std::vector<RichTextRun>& runs_;
  float wrap_;
  std::vector<PendingLine> lines_;
  PendingLine line_;
  int lineWidth_ = 0;
  std::vector<Segment> word_;
  bool wordEndsInSpace_ = false;
};

std::uint8_t ToByte(float v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

}  // namespace

// Lines are first placed from the left edge, because the block's width is known only once all are
// measured; a second pass shifts them into alignment.
TextLayout LayoutText(FontSet& fonts, const std::vector<RichTextRun>& runs, float wrapWidth, float lineAlign) {
  TextLayout out;
  const std::vector<PendingLine> lines = LineBreaker(fonts, runs, wrapWidth).Break();
  const float align = std::isfinite(lineAlign) ? std::clamp(lineAlign, 0.0f, 1.0f) : 0.0f;
  std::vector<int> lineWidths;
  std::vector<std::size_t> lineStarts;
  int top = 0, width = 0;
  for (const PendingLine& line : lines) {
    int ascent = 0, below = 0;
    const auto measure = [&](const RichTextRun& run) {
      const FontMetrics m = fonts.Metrics(PixelSizeOf(run), StyleOf(run));
      ascent = std::max(ascent, m.ascent);
      // Ascent and the space below are maximised apart. Faces with ascent 20 and skip 26, and
      // ascent 30 and skip 38, give 30 + 8 = 38 pixels, and the smaller face starts 10 lower.
      below = std::max(below, m.lineSkip - m.ascent);
      return m;
    };
    // Without this a blank line would have no height.
    if (line.segments.empty()) measure(runs[line.run]);
    lineStarts.push_back(out.pieces.size());
    int x = 0;
    for (const Segment& s : line.segments) {
      const RichTextRun& run = runs[s.run];
      measure(run);
      TextPiece piece{s.text, PixelSizeOf(run), StyleOf(run), run.color, x, 0, 0};
      piece.width = fonts.TextWidth(s.text, piece.pixelSize, piece.style);
      x += piece.width;
      out.pieces.push_back(std::move(piece));
    }
    // Runs of one line share the baseline: each face's box hangs from it by its own ascent.
    for (std::size_t i = lineStarts.back(); i < out.pieces.size(); ++i) {
      TextPiece& p = out.pieces[i];
      p.y = top + ascent - fonts.Metrics(p.pixelSize, p.style).ascent;
    }
    lineWidths.push_back(x);
    width = std::max(width, x);
    top += ascent + below;
  }
  for (std::size_t l = 0; l < lineStarts.size(); ++l) {
    const std::size_t end = l + 1 < lineStarts.size() ? lineStarts[l + 1] : out.pieces.size();
    // In a block 200 wide, a line of 120 at align 0.5 moves 40 to the right.
    const int shift = static_cast<int>(std::lround(static_cast<float>(width - lineWidths[l]) * align));
    for (std::size_t i = lineStarts[l]; i < end; ++i) out.pieces[i].x += shift;
  }
  out.lineCount = static_cast<int>(lines.size());
  // Cutting comes after alignment and leaves the pieces where they are, so text past the right or
  // bottom limit is simply not drawn.
  out.width = std::min(width, kMaxTextBlockPixels);
  out.height = std::min(top, kMaxTextBlockPixels);
  if (out.width < width || out.height < top)
    Log::Warning("Text: a block of " + std::to_string(width) + " x " + std::to_string(top) +
                 " pixels is cut to " + std::to_string(out.width) + " x " + std::to_string(out.height));
  return out;
}

// Blends in floats and rounds to bytes once at the end, so overlapping pieces do not pile up
// rounding errors.
std::vector<std::uint8_t> RasterizeText(FontSet& fonts, const TextLayout& layout) {
  if (layout.width < 1 || layout.height < 1) return {};
  const int w = layout.width, h = layout.height;
  std::vector<float> image(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4, 0.0f);
  for (const TextPiece& piece : layout.pieces) {
    if (OnlySpaces(piece.text) || piece.x >= w || piece.y >= h || piece.x + piece.width <= 0) continue;
    TTF_Font* face = fonts.Font(piece.pixelSize, piece.style);
    if (face == nullptr) continue;
    // Drawn in white so that only the glyphs' alpha is needed; the piece's colour is applied while
    // blending.
    SDL_Surface* glyphs = TTF_RenderUTF8_Blended(face, piece.text.c_str(), SDL_Color{255, 255, 255, 255});
    if (glyphs == nullptr) {
      Log::Warning(std::string("Text: the glyphs of a text were not drawn (") + TTF_GetError() + ")");
      continue;
    }
    // The loop below reads 32-bit pixels with alpha in the top byte, so other formats are
    // converted first. The old surface is freed before the null check, so a failed conversion does
    // not leak it.
    if (glyphs->format->format != SDL_PIXELFORMAT_ARGB8888) {
      SDL_Surface* converted = SDL_ConvertSurfaceFormat(glyphs, SDL_PIXELFORMAT_ARGB8888, 0);
      SDL_FreeSurface(glyphs);
      glyphs = converted;
      if (glyphs == nullptr) continue;
    }
    SDL_LockSurface(glyphs);
    const float cr = std::clamp(piece.color.r, 0.0f, 1.0f), cg = std::clamp(piece.color.g, 0.0f, 1.0f);
    const float cb = std::clamp(piece.color.b, 0.0f, 1.0f), ca = std::clamp(piece.color.a, 0.0f, 1.0f);
    for (int sy = 0; sy < glyphs->h; ++sy) {
      const int dy = piece.y + sy;
      if (dy < 0 || dy >= h) continue;
      // Rows are pitch bytes apart, which can be more than four bytes per pixel, so the offset is
      // taken in bytes.
      const auto* row = reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(glyphs->pixels) +
                                                                static_cast<std::ptrdiff_t>(sy) * glyphs->pitch);
      for (int sx = 0; sx < glyphs->w; ++sx) {
        const int dx = piece.x + sx;
        if (dx < 0 || dx >= w) continue;
        const float a = static_cast<float>(row[sx] >> 24) / 255.0f * ca;
        if (a <= 0) continue;
        // Premultiplied "over": italic overhangs of neighbouring pieces add up instead of cutting.
        float* d = &image[(static_cast<std::size_t>(dy) * static_cast<std::size_t>(w) + static_cast<std::size_t>(dx)) * 4];
        d[0] = cr * a + d[0] * (1 - a);
        d[1] = cg * a + d[1] * (1 - a);
        d[2] = cb * a + d[2] * (1 - a);
        // Alpha 0.5 over an existing 0.5 gives 0.5 + 0.5 * 0.5 = 0.75.
        d[3] = a + d[3] * (1 - a);
      }
    }
    SDL_UnlockSurface(glyphs);
    SDL_FreeSurface(glyphs);
  }
  std::vector<std::uint8_t> out(image.size());
  for (std::size_t i = 0; i < image.size(); ++i) out[i] = ToByte(image[i]);
  return out;
}

}  // namespace engine
