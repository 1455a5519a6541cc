/*
 * Runs ConvertPicture over whole screens and compares each output word with one worked out here
 * from the palette. The first test covers colours and backgrounds with the cursor off, the second
 * the cursor's place and colour, both in two byte orders. The last checks the blink functions on
 * their own, as the conversion is simply told whether the cursor is lit.
 */
#include "platform/picture_convert.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "platform/palette.h"

namespace fd::test {
namespace {

constexpr std::size_t kPixels = std::size_t{kScreenWidth} * std::size_t{kScreenHeight};

// A picture of every colour number, in a pattern that puts each one everywhere.
struct Frame {
  std::vector<std::uint8_t> pixels = std::vector<std::uint8_t>(kPixels, 0);
  Frame() {
    for (std::size_t i = 0; i < kPixels; ++i) {
      // Since 7 and 16 share no factor, any 16 neighbours in a row hold all 16 numbers: 0, 7, 14,
      // 5 and so on. A row's 640 pixels are a whole number of such cycles, so without i / 640 all
      // rows would be alike; with it each starts one number further on.
      pixels[i] = static_cast<std::uint8_t>((i * 7 + i / 640) % 16);
    }
  }
  // The picture points into this frame's vector, so the frame must outlive it.
  [[nodiscard]] Picture Make(std::uint8_t background) const {
    Picture p;
    p.pixels = pixels.data();
    p.background = background;
    return p;
  }
};

// The byte orders: red 0xAA0000 as SDL's texture word and as a canvas's bytes.
struct Order {
  PixelOrder order;
  std::uint32_t (*pixel)(std::uint32_t rgb);
};
const Order kOrders[] = {
    {PixelOrder::kArgb, [](std::uint32_t rgb) { return 0xFF000000U | rgb; }},
    {PixelOrder::kAbgr,
     [](std::uint32_t rgb) {
       // Swaps red and blue and leaves green in place: 0xAA5500 becomes 0xFF0055AA.
       return 0xFF000000U | (rgb & 0xFFU) << 16 | (rgb & 0xFF00U) | (rgb >> 16 & 0xFFU);
     }},
};

TEST(PictureConvert, EveryPixelGoesThroughThePaletteWithColourZeroAsTheBackground) {
  // The expected values below come from these two functions, so they are first held to literal
  // words.
  EXPECT_EQ(kOrders[0].pixel(0xAA0000), 0xFFAA0000U);
  EXPECT_EQ(kOrders[1].pixel(0xAA0000), 0xFF0000AAU);
  const Frame f;
  std::vector<std::uint32_t> out(kPixels);
  for (const Order& o : kOrders) {
    for (const int b : {0, 1, 4, 15}) {
      const auto background = static_cast<std::uint8_t>(b);
      SCOPED_TRACE(testing::Message()
                   << "order " << static_cast<int>(o.order) << " background " << int{background});
      ConvertPicture(f.Make(background), false, o.order, out);
      for (std::size_t i = 0; i < kPixels; ++i) {
        // Only number 0 changes; a number equal to the background keeps its own colour.
        const std::uint8_t n = f.pixels[i] == 0 ? background : f.pixels[i];
        ASSERT_EQ(out[i], o.pixel(kPalette[n])) << "pixel " << i;
      }
      const ColourTable table = MakeColourTable(background, o.order);
      EXPECT_EQ(table[0], o.pixel(kPalette[background]));
      // White has the same word in both orders, and no background may change it, as only entry 0
      // is replaced.
      EXPECT_EQ(table[15], 0xFFFFFFFFU);
    }
  }
}

TEST(PictureConvert, TheCursorCoversTheBottomTwoRowsOfItsCell) {
  const struct {
    ScreenKind screen;
    int row, column;
    bool shown, lit;
    // Cells are 8 by 8 and count from 1, so left is (column - 1) * 8 and top is (row - 1) * 8 + 6:
    // row 3, column 10 gives 72 and 22.
    int left, top;  // the pixels covered, or -1 for none
    std::uint32_t rgb;
  } kCases[] = {
      {ScreenKind::kText, 3, 10, true, true, 72, 22, 0xAAAAAA},  // cell x 72..79, y 16..23
      {ScreenKind::kGraphics, 3, 10, true, true, 72, 22, 0xFFFFFF},
      {ScreenKind::kText, 1, 1, true, true, 0, 6, 0xAAAAAA},
      {ScreenKind::kText, 25, 80, true, true, 632, 198, 0xAAAAAA},  // the screen's last cell
      {ScreenKind::kText, 3, 10, true, false, -1, -1, 0},           // blinked off
      {ScreenKind::kText, 3, 10, false, true, -1, -1, 0},           // not asked for
      {ScreenKind::kText, 26, 1, true, true, -1, -1, 0},            // off the screen
      {ScreenKind::kText, 1, 0, true, true, -1, -1, 0},
      {ScreenKind::kText, 0, 5, true, true, -1, -1, 0},
      {ScreenKind::kText, 5, 81, true, true, -1, -1, 0},
  };
  // With all pixels 0 and background 1, whatever the cursor leaves alone must come out as palette
  // colour 1.
  const std::vector<std::uint8_t> black(kPixels, 0);
  std::vector<std::uint32_t> out(kPixels);
  for (const Order& o : kOrders) {
    for (const auto& c : kCases) {
      SCOPED_TRACE(testing::Message() << "order " << static_cast<int>(o.order) << " cell " << c.row
                                      << "," << c.column);
      Picture p;
      p.pixels = black.data();
      p.screen = c.screen;
      p.background = 1;
      p.cursorShown = c.shown;
      p.cursorRow = c.row;
      p.cursorColumn = c.column;
      ConvertPicture(p, c.lit, o.order, out);
      for (int y = 0; y < kScreenHeight; ++y) {
        for (int x = 0; x < kScreenWidth; ++x) {
          const bool inside =
              c.left >= 0 && x >= c.left && x < c.left + 8 && y >= c.top && y < c.top + 2;
          ASSERT_EQ(out[static_cast<std::size_t>(y * kScreenWidth + x)],
                    o.pixel(inside ? c.rgb : kPalette[1]))
              << x << "," << y;
        }
      }
    }
  }
}

TEST(PictureConvert, TheCursorBlinksEvery133Point5Milliseconds) {
  const struct {
    Micros now;
    bool on;
    Micros next;
  } kCases[] = {
      {0, true, 133'500},        {133'499, true, 133'500}, {133'500, false, 267'000},
      {266'999, false, 267'000}, {267'000, true, 400'500},
  };
  // The moment of a change belongs to the new phase: at 133,500 the cursor is already off, and the
  // next change is a full phase later, at 267,000.
  for (const auto& c : kCases) {
    EXPECT_EQ(CursorBlinkOn(c.now), c.on) << c.now;
    EXPECT_EQ(NextCursorBlink(c.now), c.next) << c.now;
  }
}

}  // namespace
}  // namespace fd::test
