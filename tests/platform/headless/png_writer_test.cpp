/*
 * Draws on a Screen, writes its picture with WritePng, then decodes the file with libpng and
 * compares the size and three pixels with known RGB values. A second test writes to a path that
 * cannot be opened and looks for that path in the error text.
 */
#include "platform/headless/png_writer.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <filesystem>
#include <vector>

#include "console/screen.h"

namespace fd::test {
namespace {

// Reads an 8-bit RGB PNG back as 0xRRGGBB values.
std::vector<std::uint32_t> ReadRgb(const std::string& path, png_uint_32* width,
                                   png_uint_32* height) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&image, path.c_str()) == 0) return {};
  image.format = PNG_FORMAT_RGB;
  // The size macro works from the format as well as the dimensions, so the format must be set
  // first.
  std::vector<png_byte> bytes(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, bytes.data(), 0, nullptr) == 0) return {};
  *width = image.width;
  *height = image.height;
  std::vector<std::uint32_t> rgb(bytes.size() / 3);
  for (std::size_t i = 0; i < rgb.size(); ++i) {
    rgb[i] = (std::uint32_t{bytes[i * 3]} << 16) | (std::uint32_t{bytes[i * 3 + 1]} << 8) |
             bytes[i * 3 + 2];
  }
  return rgb;
}

TEST(PngWriterTest, OnePixelPerScreenPixelThroughThePalette) {
  Screen screen;
  screen.SetGraphicsScreen();
  screen.PutPixel(0, 0, 14);
  screen.PutPixel(639, 199, 6);
  screen.SetColours(15, 4);  // number 0 now shows red
  const auto path = (std::filesystem::temp_directory_path() / "fd_png_writer_test.png").string();
  std::string error;
  ASSERT_TRUE(WritePng(path, screen.picture(), &error)) << error;

  png_uint_32 width = 0;
  png_uint_32 height = 0;
  const auto rgb = ReadRgb(path, &width, &height);
  // Removed before the assertions, since a failed ASSERT leaves the test at once. After a failed
  // read the width is still 0, so the size check stops the test before rgb is indexed.
  std::filesystem::remove(path);
  ASSERT_EQ(width, 640U);
  ASSERT_EQ(height, 200U);
  EXPECT_EQ(rgb[0], 0xFFFF55U);
  EXPECT_EQ(rgb[640 * 200 - 1], 0xAA5500U);
  EXPECT_EQ(rgb[1], 0xAA0000U);  // colour 0 shown as the background
}

TEST(PngWriterTest, UnwritablePathIsAnError) {
  Screen screen;
  std::string error;
  EXPECT_FALSE(WritePng("/nonexistent-dir/x.png", screen.picture(), &error));
  EXPECT_NE(error.find("/nonexistent-dir/x.png"), std::string::npos);
}

}  // namespace
}  // namespace fd::test
