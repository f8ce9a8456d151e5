// PNG files: what WritePng stores ReadPng gives back pixel for pixel, rows top to bottom; files
// that are missing, damaged or not PNG at all, and images with nothing in them, are error lines.

#include "platform/window/png_file.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using engine::Rgba8;
using engine::Screenshot;

class PngFileTest : public testing::Test {
 protected:
  PngFileTest() {
    char pattern[] = "/tmp/runner-png-XXXXXX";
    const char* made = ::mkdtemp(pattern);
    dir_ = made != nullptr ? made : "";
  }
  ~PngFileTest() override {
    std::error_code ignored;
    if (!dir_.empty()) fs::remove_all(dir_, ignored);
  }

  std::string Path(const std::string& name) const { return (fs::path(dir_) / name).string(); }
  void WriteBytes(const std::string& name, const std::string& bytes) const {
    std::ofstream(Path(name), std::ios::binary | std::ios::trunc) << bytes;
  }

  // Every pixel different, with alpha from clear to opaque, so a swapped channel, a flipped or
  // shifted row or a premultiplied colour shows.
  static Screenshot Gradient(int width, int height) {
    Screenshot shot{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width * height * 4))};
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        shot.SetPixel(x, y, {static_cast<std::uint8_t>(x * 40), static_cast<std::uint8_t>(y * 50),
                             static_cast<std::uint8_t>(200 - x - y), static_cast<std::uint8_t>(x * 60 + y)});
    return shot;
  }

  std::string dir_;
};

TEST_F(PngFileTest, WhatIsWrittenIsReadBackPixelForPixel) {
  const Screenshot shot = Gradient(5, 3);
  ASSERT_EQ(shot.pixel(4, 0), (Rgba8{160, 0, 196, 240}));
  ASSERT_EQ(shot.pixel(0, 2), (Rgba8{0, 100, 198, 2}));

  std::string error;
  ASSERT_TRUE(engine::WritePng(shot, Path("shot.png"), error)) << error;
  Screenshot back;
  ASSERT_TRUE(engine::ReadPng(Path("shot.png"), back, error)) << error;
  EXPECT_EQ(back.width, 5);
  EXPECT_EQ(back.height, 3);
  EXPECT_EQ(back.rgba, shot.rgba);
}

TEST_F(PngFileTest, TheFileIsAPngOtherProgramsRead) {
  std::string error;
  ASSERT_TRUE(engine::WritePng(Gradient(2, 2), Path("shot.png"), error)) << error;
  std::ifstream in(Path("shot.png"), std::ios::binary);
  std::string head(8, '\0');
  in.read(head.data(), 8);
  EXPECT_EQ(head, std::string("\x89PNG\r\n\x1a\n", 8));
}

TEST_F(PngFileTest, ProblemsAreErrorLinesNamingTheFile) {
  std::string error;
  std::string png;
  {
    ASSERT_TRUE(engine::WritePng(Gradient(4, 4), Path("good.png"), error)) << error;
    std::ifstream in(Path("good.png"), std::ios::binary);
    png.assign(std::istreambuf_iterator<char>(in), {});
  }
  WriteBytes("text.png", "just some text, not an image\n");
  WriteBytes("empty.png", "");
  WriteBytes("cut.png", png.substr(0, png.size() / 2));  // the header is whole, the pixels are not

  struct ReadCase {
    const char* what;
    std::string path;
    const char* why;
  };
  const ReadCase reads[] = {
      {"a file that is not there", Path("missing.png"), "No such file or directory"},
      {"a folder that is not there", Path("no/such/folder/a.png"), "No such file or directory"},
      {"a text file", Path("text.png"), "Not a PNG file"},
      {"an empty file", Path("empty.png"), "ends before its PNG data"},
      {"a file cut short", Path("cut.png"), "ends before its PNG data"},
      {"a folder", dir_, "it is a folder"},
  };
  for (const ReadCase& c : reads) {
    SCOPED_TRACE(c.what);
    Screenshot out{1, 1, {9, 9, 9, 9}};
    error.clear();
    EXPECT_FALSE(engine::ReadPng(c.path, out, error));
    EXPECT_EQ(error.rfind("can't read " + c.path + ": ", 0), 0u) << error;
    EXPECT_NE(error.find(c.why), std::string::npos) << error;
    EXPECT_EQ(out.width, 1);  // left as it was
    EXPECT_EQ(out.rgba, (std::vector<std::uint8_t>{9, 9, 9, 9}));
  }

  struct WriteCase {
    const char* what;
    Screenshot image;
    std::string path;
    const char* why;
  };
  const WriteCase writes[] = {
      {"a folder that is not there", Gradient(2, 2), Path("no/such/folder/a.png"), "No such file or directory"},
      {"a zero size", Screenshot{0, 0, {}}, Path("zero.png"), "0 x 0 pixels"},
      {"a negative size", Screenshot{-2, 3, {}}, Path("negative.png"), "-2 x 3 pixels"},
      {"a buffer too small for the size", Screenshot{2, 2, std::vector<std::uint8_t>(15)}, Path("short.png"), "15 bytes"},
  };
  for (const WriteCase& c : writes) {
    SCOPED_TRACE(c.what);
    error.clear();
    EXPECT_FALSE(engine::WritePng(c.image, c.path, error));
    EXPECT_EQ(error.rfind("can't write " + c.path + ": ", 0), 0u) << error;
    EXPECT_NE(error.find(c.why), std::string::npos) << error;
    EXPECT_FALSE(fs::exists(c.path));
  }
}

// A header that asks for more pixels than any screenshot has is refused before the memory for
// them is taken.
TEST_F(PngFileTest, AnImageTooLargeIsRefusedBeforeItIsRead) {
  std::string error;
  ASSERT_TRUE(engine::WritePng(Gradient(1, 1), Path("small.png"), error)) << error;
  std::ifstream in(Path("small.png"), std::ios::binary);
  std::string png(std::istreambuf_iterator<char>(in), {});
  // Width and height are the first fields of the IHDR chunk (bytes 16..23); its CRC (29..32) is
  // left wrong, which libpng checks for critical chunks: fix it up.
  const auto put32 = [&png](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) png[at + i] = static_cast<char>((v >> (24 - 8 * i)) & 0xff);
  };
  put32(16, 20000);
  put32(20, 20000);
  std::uint32_t crc = 0xffffffffu;  // over the chunk type and data, bytes 12..28
  for (std::size_t i = 12; i < 29; ++i) {
    crc ^= static_cast<std::uint8_t>(png[i]);
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
  }
  put32(29, crc ^ 0xffffffffu);
  WriteBytes("huge.png", png);

  Screenshot out;
  EXPECT_FALSE(engine::ReadPng(Path("huge.png"), out, error));
  EXPECT_NE(error.find("20000 x 20000 pixels is refused"), std::string::npos) << error;
  EXPECT_EQ(out.width, 0);
}

}  // namespace
