/*
 * Opens fonts through SDL_ttf and caches them by size, bold and italic. Open starts the library
 * and proves both files readable; after that, Font is the one way to a face, and Metrics and
 * TextWidth go through it, so measuring a text may open a face too. The set owns every face and
 * its own start of the library, and gives both back when destroyed.
 */
#include "platform/window/font_set.h"

#include <SDL_ttf.h>

#include <algorithm>

#include "platform/core/log.h"

namespace engine {
namespace {

// The size Open tries each file at; kept, as the UI's smaller texts use sizes near it.
constexpr int kProbeSize = 16;

std::string TtfError() {
  const char* e = TTF_GetError();
  return (e != nullptr && *e != '\0') ? e : "no reason given";
}

}  // namespace

std::unique_ptr<FontSet> FontSet::Open(std::string regularPath, std::string boldPath, std::string& error) {
  if (TTF_Init() != 0) {
    error = "the font renderer did not start (" + TtfError() + ")";
    return nullptr;
  }
  // From here the set owns the TTF_Init and its destructor pairs it with TTF_Quit.
  std::unique_ptr<FontSet> set(new FontSet(std::move(regularPath), std::move(boldPath)));
  // Returning early destroys the set, which closes a face already opened and shuts the library
  // down again.
  for (const bool bold : {false, true}) {
    const std::string& path = bold ? set->boldPath_ : set->regularPath_;
    TTF_Font* face = TTF_OpenFont(path.c_str(), kProbeSize);
    if (face == nullptr) {
      error = "the font file '" + path + "' can't be read (" + TtfError() + ")";
      return nullptr;
    }
    set->faces_[{kProbeSize, bold, false}] = face;
  }
  return set;
}

// Faces must be closed before TTF_Quit, as they belong to the running library.
FontSet::~FontSet() {
  for (auto& [key, face] : faces_)
    if (face != nullptr) TTF_CloseFont(face);
  TTF_Quit();
}

int FontSet::ClampSize(int pixelSize) { return std::clamp(pixelSize, kMinPixelSize, kMaxPixelSize); }

TTF_Font* FontSet::Font(int pixelSize, FontStyle style) {
  const int size = ClampSize(pixelSize);
  // Keyed by the clamped size, so requests for 1 and 4 pixels share one face.
  const auto key = std::make_tuple(size, style.bold, style.italic);
  if (const auto it = faces_.find(key); it != faces_.end()) return it->second;
  const std::string& path = style.bold ? boldPath_ : regularPath_;
  TTF_Font* face = TTF_OpenFont(path.c_str(), size);
  if (face == nullptr) {
    Log::Error("FontSet: the font file '" + path + "' can't be read at " + std::to_string(size) + " pixels (" +
               TtfError() + ")");
  } else if (style.italic) {
    // The style stays on the face, so italic needs its own entry or upright text would turn
    // slanted.
    TTF_SetFontStyle(face, TTF_STYLE_ITALIC);
  }
  // A null is stored too, which keeps a failing file from being reopened and logged on each call.
  faces_[key] = face;
  return face;
}

FontMetrics FontSet::Metrics(int pixelSize, FontStyle style) {
  TTF_Font* face = Font(pixelSize, style);
  if (face == nullptr) {
    const int size = ClampSize(pixelSize);
    return {size, 0, size};
  }
  return {TTF_FontAscent(face), TTF_FontDescent(face), TTF_FontLineSkip(face)};
}

int FontSet::TextWidth(const std::string& utf8, int pixelSize, FontStyle style) {
  if (utf8.empty()) return 0;
  TTF_Font* face = Font(pixelSize, style);
  int w = 0, h = 0;
  if (face == nullptr || TTF_SizeUTF8(face, utf8.c_str(), &w, &h) != 0) return 0;
  return w;
}

}  // namespace engine
