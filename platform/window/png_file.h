#pragma once
// PNG files for screenshots: WritePng stores a Screenshot as an 8-bit RGBA PNG, ReadPng loads any
// PNG (grey, palette, 16-bit, with or without alpha) as 8-bit RGBA. Both answer false with a line
// in `error` (naming the file) when the image or the file is not usable; nothing is thrown.
//
//   std::string error;
//   if (!engine::WritePng(shot, "build/shot.png", error)) engine::Log::Error(error);

#include <string>

#include "platform/window/screenshot.h"

namespace engine {

// Images above this many pixels are refused on reading: a file's header could ask for gigabytes.
inline constexpr long long kMaxPngPixels = 1LL << 26;  // 8192 x 8192

[[nodiscard]] bool WritePng(const Screenshot& image, const std::string& path, std::string& error);
// `out` is left as it was unless the whole file was read.
[[nodiscard]] bool ReadPng(const std::string& path, Screenshot& out, std::string& error);

}  // namespace engine
