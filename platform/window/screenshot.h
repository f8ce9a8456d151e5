#pragma once
// Screenshot: an image in memory, 8-bit RGBA, rows from the top down (as image files and people
// read them; OpenGL reads rows from the bottom, so whoever fills it from the framebuffer flips).
// WritePng and ReadPng (png_file.h) store and load it.
//
//   engine::Screenshot shot{2, 1, {255, 0, 0, 255, 0, 0, 255, 255}};
//   shot.pixel(1, 0);  // {0, 0, 255, 255}

#include <cstddef>
#include <cstdint>
#include <vector>

namespace engine {

struct Rgba8 {
  std::uint8_t r = 0, g = 0, b = 0, a = 0;
  friend bool operator==(const Rgba8&, const Rgba8&) = default;
};

struct Screenshot {
  int width = 0;   // pixels
  int height = 0;  // pixels
  std::vector<std::uint8_t> rgba;  // width * height * 4 bytes, rows top to bottom

  // x from the left, y from the top; both must be inside the image.
  [[nodiscard]] Rgba8 pixel(int x, int y) const {
    const std::size_t at = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 4;
    return {rgba[at], rgba[at + 1], rgba[at + 2], rgba[at + 3]};
  }
  void SetPixel(int x, int y, Rgba8 p) {
    const std::size_t at = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 4;
    rgba[at] = p.r;
    rgba[at + 1] = p.g;
    rgba[at + 2] = p.b;
    rgba[at + 3] = p.a;
  }
  // The size and the buffer agree, and the size is not zero.
  [[nodiscard]] bool IsValid() const {
    return width > 0 && height > 0 &&
           rgba.size() == static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
  }
};

}  // namespace engine
