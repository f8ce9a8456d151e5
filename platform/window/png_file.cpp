/*
 * Stores and loads RGBA pixels through libpng's simplified API, with a new png_image for each
 * call. A zero return from libpng becomes a line in `error`, worded from the message libpng left
 * in the struct. Reading takes two steps, header then pixels, and the size limit is applied
 * between them, before the pixel buffer is allocated. Failing exits after libpng has been called
 * free the png_image.
 */
#include "platform/window/png_file.h"

#include <png.h>

#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <utility>

namespace engine {
namespace {

// libpng's own words (it gives the system's reason when a file can't be opened), made plain where
// they are not.
std::string Reason(const png_image& image, const char* fallback) {
  const std::string_view message = image.message;
  if (message.empty()) return fallback;
  if (message == "Read Error") return "the file ends before its PNG data does";
  return std::string(message);
}

std::string SizeText(long long width, long long height) {
  return std::to_string(width) + " x " + std::to_string(height) + " pixels";
}

png_image FreshImage() {
  png_image png;
  // libpng expects a zeroed struct with its version set before the first call.
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  return png;
}

}  // namespace

bool WritePng(const Screenshot& image, const std::string& path, std::string& error) {
  if (image.width < 1 || image.height < 1) {
    error = "can't write " + path + ": an image of " + SizeText(image.width, image.height) + " has nothing to store";
    return false;
  }
  if (!image.IsValid()) {
    error = "can't write " + path + ": " + std::to_string(image.rgba.size()) + " bytes do not make an RGBA image of " +
            SizeText(image.width, image.height);
    return false;
  }
  png_image png = FreshImage();
  png.width = static_cast<png_uint_32>(image.width);
  png.height = static_cast<png_uint_32>(image.height);
  png.format = PNG_FORMAT_RGBA;
  const auto rowStride = static_cast<png_int_32>(image.width * 4);
  if (png_image_write_to_file(&png, path.c_str(), 0, image.rgba.data(), rowStride, nullptr) == 0) {
    error = "can't write " + path + ": " + Reason(png, "libpng gave no reason");
    png_image_free(&png);
    return false;
  }
  return true;
}

bool ReadPng(const std::string& path, Screenshot& out, std::string& error) {
  std::error_code ignored;
  // The error_code overload does not throw. A missing path answers false here and goes on to
  // libpng, which gives the reason.
  if (std::filesystem::is_directory(path, ignored)) {
    error = "can't read " + path + ": it is a folder";
    return false;
  }
  png_image png = FreshImage();
  if (png_image_begin_read_from_file(&png, path.c_str()) == 0) {
    error = "can't read " + path + ": " + Reason(png, "not a PNG file");
    png_image_free(&png);
    return false;
  }
  // Multiplied in 64 bits: 65536 x 65536 is 4294967296, which 32 bits would wrap to 0 and let past
  // the limit.
  const long long pixels = static_cast<long long>(png.width) * static_cast<long long>(png.height);
  if (png.width == 0 || png.height == 0 || pixels > kMaxPngPixels) {
    error = "can't read " + path + ": an image of " + SizeText(png.width, png.height) + " is refused (at most " +
            std::to_string(kMaxPngPixels) + " pixels)";
    png_image_free(&png);
    return false;
  }
  // Replaces the file's own format, so libpng converts while decoding. It must be set before
  // PNG_IMAGE_SIZE, which works out the buffer's bytes from it.
  png.format = PNG_FORMAT_RGBA;
  Screenshot image;
  image.width = static_cast<int>(png.width);
  image.height = static_cast<int>(png.height);
  image.rgba.resize(PNG_IMAGE_SIZE(png));
  // A row stride of 0 means tightly packed rows, top row first, as Screenshot holds them.
  if (png_image_finish_read(&png, nullptr, image.rgba.data(), 0, nullptr) == 0) {
    error = "can't read " + path + ": " + Reason(png, "the image data is damaged");
    png_image_free(&png);
    return false;
  }
  out = std::move(image);
  return true;
}

}  // namespace engine
