/*
 * Checks, from tables of plain numbers and with no window opened, how a window size becomes a
 * picture rectangle and how a point in the window maps back to a text cell. The click test feeds
 * rectangles from ComputeLayout into TextCellAt, so a layout error can fail both tests.
 */
#include "platform/sdl/display.h"

#include <gtest/gtest.h>

namespace fd::test {
namespace {

TEST(Display, LayoutIsTheLargestCentred4By3Rectangle) {
  const struct {
    int w, h, maxTexture;
    // In the order x, y, width, height, scaleX, scaleY.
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
    // An odd leftover leaves the smaller half on the left: 300 - 133 = 167 gives x 83.
    EXPECT_EQ(l.x, c.expected.x) << c.w << "x" << c.h;
    EXPECT_EQ(l.y, c.expected.y) << c.w << "x" << c.h;
    EXPECT_EQ(l.width, c.expected.width) << c.w << "x" << c.h;
    EXPECT_EQ(l.height, c.expected.height) << c.w << "x" << c.h;
    // The expected scales are the size over 640 across and 200 down, rounded up, unless the
    // texture limit is lower: 1440 / 640 = 2.25 gives 3, but a limit of 1024 holds 2560 to 1.
    EXPECT_EQ(l.scaleX, c.expected.scaleX) << c.w << "x" << c.h;
    EXPECT_EQ(l.scaleY, c.expected.scaleY) << c.w << "x" << c.h;
  }
}

TEST(Display, AClickFindsTheTextCellUnderItAndNoneInTheBorders) {
  const DisplayLayout window = ComputeLayout(1280, 960, 8192);     // 16 x 38.4 pixels a cell
  const DisplayLayout pillared = ComputeLayout(1920, 1080, 8192);  // the image from x 240
  const struct {
    const DisplayLayout* layout;
    int x, y;
    // Row first, then column, both from 1: at 360,324 the row is 324 / 38.4 = 8.4, so 9, and the
    // column 360 / 16 = 22.5, so 23.
    std::optional<TextCell> cell;
  } kCases[] = {
      {&window, 0, 0, TextCell{1, 1}},
      {&window, 15, 38, TextCell{1, 1}},
      {&window, 16, 39, TextCell{2, 2}},
      {&window, 1279, 959, TextCell{25, 80}},
      {&window, 360, 8 * 38 + 20, TextCell{9, 23}},
      {&window, 1280, 100, std::nullopt},  // just past the image
      {&window, -1, 100, std::nullopt},
      {&pillared, 239, 500, std::nullopt},  // the black border on the left
      {&pillared, 240, 0, TextCell{1, 1}},
      {&pillared, 240 + 1439, 1079, TextCell{25, 80}},
      {&pillared, 240 + 1440, 500, std::nullopt},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(TextCellAt(*c.layout, c.x, c.y), c.cell) << c.x << "," << c.y;
  }
}

}  // namespace
}  // namespace fd::test
