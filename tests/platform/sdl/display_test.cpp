#include "platform/sdl/display.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "platform/palette.h"

namespace fd {
namespace {

constexpr std::size_t kPixels = std::size_t{kScreenWidth} * std::size_t{kScreenHeight};

struct Frame {
  std::vector<std::uint8_t> pixels = std::vector<std::uint8_t>(kPixels, 0);
  Picture Make(std::uint8_t background) const {
    Picture p;
    p.pixels = pixels.data();
    p.background = background;
    return p;
  }
};

TEST(Display, ConvertsEveryPixelThroughThePalette) {
  Frame f;
  for (std::size_t i = 0; i < kPixels; ++i)
    f.pixels[i] = static_cast<std::uint8_t>((i * 7 + i / 640) % 16);
  std::vector<std::uint32_t> out(kPixels);
  ConvertPicture(f.Make(0), out);
  for (std::size_t i = 0; i < kPixels; ++i) {
    ASSERT_EQ(out[i], 0xFF000000U | kPalette[f.pixels[i]]) << "pixel " << i;
  }
}

TEST(Display, ColourZeroShowsAsTheBackground) {
  Frame f;
  f.pixels[5] = 4;  // red stays red
  f.pixels[6] = 1;  // blue stays blue, though the background is blue too
  std::vector<std::uint32_t> out(kPixels);
  ConvertPicture(f.Make(1), out);
  for (std::size_t i = 0; i < kPixels; ++i) {
    const std::uint32_t expected = i == 5 ? 0xFFAA0000U : 0xFF0000AAU;
    ASSERT_EQ(out[i], expected) << "pixel " << i;
  }
  const ColourTable table = MakeColourTable(4);
  EXPECT_EQ(table[0], 0xFFAA0000U);
  EXPECT_EQ(table[15], 0xFFFFFFFFU);
}

TEST(Display, CursorCoversTheBottomTwoRowsOfItsCell) {
  std::vector<std::uint32_t> out(kPixels, 0);
  DrawTextCursor(3, 10, 0xFF123456U, out);  // cell x 72..79, y 16..23
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int x = 0; x < kScreenWidth; ++x) {
      const bool inside = x >= 72 && x <= 79 && y >= 22 && y <= 23;
      ASSERT_EQ(out[static_cast<std::size_t>(y * kScreenWidth + x)], inside ? 0xFF123456U : 0U)
          << x << "," << y;
    }
  }
  // The last cell of the screen, and positions off the screen, which draw nothing.
  DrawTextCursor(25, 80, 1, out);
  EXPECT_EQ(out[static_cast<std::size_t>(199 * kScreenWidth + 639)], 1U);
  EXPECT_EQ(out[static_cast<std::size_t>(197 * kScreenWidth + 639)], 0U);
  std::vector<std::uint32_t> clean(kPixels, 0);
  DrawTextCursor(26, 1, 1, clean);
  DrawTextCursor(1, 0, 1, clean);
  EXPECT_EQ(clean, std::vector<std::uint32_t>(kPixels, 0));
  EXPECT_EQ(CursorColour(ScreenKind::kText), 0xFFAAAAAAU);
  EXPECT_EQ(CursorColour(ScreenKind::kGraphics), 0xFFFFFFFFU);
}

TEST(Display, LayoutIsTheLargestCentred4By3Rectangle) {
  const struct {
    int w, h, maxTexture;
    DisplayLayout expected;
  } kCases[] = {
      {1280, 960, 8192, {0, 0, 1280, 960, 2, 5}},     {640, 480, 8192, {0, 0, 640, 480, 1, 3}},
      {1920, 1080, 8192, {240, 0, 1440, 1080, 3, 6}},  // pillarboxed
      {1000, 1000, 8192, {0, 125, 1000, 750, 2, 4}},   // letterboxed
      {2560, 1920, 8192, {0, 0, 2560, 1920, 4, 10}},   // a HiDPI window of 1280 x 960
      {2560, 1920, 1024, {0, 0, 2560, 1920, 1, 5}},    // prescale kept to the texture limit
      {1001, 700, 8192, {34, 0, 933, 700, 2, 4}},      // 933.3 rounds to 933
      {300, 100, 8192, {83, 0, 133, 100, 1, 1}},       // smaller than the picture
  };
  for (const auto& c : kCases) {
    const DisplayLayout l = ComputeLayout(c.w, c.h, c.maxTexture);
    EXPECT_EQ(l.x, c.expected.x) << c.w << "x" << c.h;
    EXPECT_EQ(l.y, c.expected.y) << c.w << "x" << c.h;
    EXPECT_EQ(l.width, c.expected.width) << c.w << "x" << c.h;
    EXPECT_EQ(l.height, c.expected.height) << c.w << "x" << c.h;
    EXPECT_EQ(l.scaleX, c.expected.scaleX) << c.w << "x" << c.h;
    EXPECT_EQ(l.scaleY, c.expected.scaleY) << c.w << "x" << c.h;
  }
}

}  // namespace
}  // namespace fd
