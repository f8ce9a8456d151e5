#pragma once
// FontSet: the regular and bold faces the window's texts are drawn with, opened at each pixel
// size on first use and kept. Open checks both files at once, so a missing or unreadable font is
// a line for the user before the window draws anything, never a crash later.
//
//   std::string error;
//   auto fonts = engine::FontSet::Open(engine::FontSet::kDefaultRegularFont,
//                                      engine::FontSet::kDefaultBoldFont, error);
//   if (!fonts) { log(error); }
//   TTF_Font* title = fonts->Font(48, {.bold = true});

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <utility>

typedef struct _TTF_Font TTF_Font;

namespace engine {

struct FontStyle {
  bool bold = false;
  bool italic = false;  // slanted by the renderer of the face
  friend bool operator==(const FontStyle&, const FontStyle&) = default;
};

// What a face measures at one size, pixels.
struct FontMetrics {
  int ascent = 0;    // baseline to the top of the tallest glyph
  int descent = 0;   // baseline to the bottom of the lowest glyph (not above zero)
  int lineSkip = 0;  // baseline to baseline
};

class FontSet {
 public:
  static constexpr const char* kDefaultRegularFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  static constexpr const char* kDefaultBoldFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
  // Sizes asked for are clamped into this range: below it glyphs are unreadable, above it one
  // glyph's bitmap would be megabytes.
  static constexpr int kMinPixelSize = 4;
  static constexpr int kMaxPixelSize = 512;

  // Null, with a line naming the file, when a font can't be read.
  [[nodiscard]] static std::unique_ptr<FontSet> Open(std::string regularPath, std::string boldPath,
                                                     std::string& error);
  ~FontSet();
  FontSet(const FontSet&) = delete;
  FontSet& operator=(const FontSet&) = delete;

  // The face at `pixelSize` (clamped, see above), owned by the set. Null only if the file became
  // unreadable after Open (a line in the log then, once per size and style).
  [[nodiscard]] TTF_Font* Font(int pixelSize, FontStyle style = {});
  [[nodiscard]] FontMetrics Metrics(int pixelSize, FontStyle style = {});
  // Advance width of a UTF-8 string in pixels; 0 for an empty string or a face that failed.
  [[nodiscard]] int TextWidth(const std::string& utf8, int pixelSize, FontStyle style = {});
  [[nodiscard]] static int ClampSize(int pixelSize);

  [[nodiscard]] const std::string& regularPath() const { return regularPath_; }
  [[nodiscard]] const std::string& boldPath() const { return boldPath_; }
  // Faces opened so far (one per size and style).
  [[nodiscard]] std::size_t OpenFaceCount() const { return faces_.size(); }

 private:
  FontSet(std::string regularPath, std::string boldPath)
      : regularPath_(std::move(regularPath)), boldPath_(std::move(boldPath)) {}

  std::string regularPath_;
  std::string boldPath_;
  // (size, bold, italic) -> face; null for a face that failed to open, so it is tried once.
  std::map<std::tuple<int, bool, bool>, TTF_Font*> faces_;
};

}  // namespace engine
