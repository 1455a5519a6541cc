#include "console/draw.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>

namespace fd::test {
namespace {

constexpr int kW = Screen::kWidth;
constexpr int kH = Screen::kHeight;

class DrawTest : public ::testing::Test {
 protected:
  void SetUp() override { screen.SetGraphicsScreen(); }

  // Pixels of the given colour in the rectangle x0..x1, y0..y1 (inclusive, clipped).
  int Count(int colour, int x0 = 0, int y0 = 0, int x1 = kW - 1, int y1 = kH - 1) const {
    int n = 0;
    for (int y = y0; y <= y1; ++y) {
      for (int x = x0; x <= x1; ++x) n += screen.Pixel(x, y) == colour ? 1 : 0;
    }
    return n;
  }

  Screen screen;
};

TEST_F(DrawTest, LinesAreClippedToTheScreen) {
  DrawLine(screen, -30, -5, 700, -5, 4);
  EXPECT_EQ(Count(4), 0);

  DrawLine(screen, -30, 5, 700, 5, 4);
  EXPECT_EQ(Count(4, 0, 5, kW - 1, 5), kW);
  EXPECT_EQ(Count(4), kW);  // nothing on any other row
}

TEST_F(DrawTest, LineIncludesBothEndsInAnyDirection) {
  DrawLine(screen, 10, 20, 13, 17, 2);  // up and to the right, 45 degrees
  for (int i = 0; i <= 3; ++i) EXPECT_EQ(screen.Pixel(10 + i, 20 - i), 2) << i;
  EXPECT_EQ(Count(2), 4);

  DrawLine(screen, 50, 60, 50, 55, 6);  // vertical, bottom to top
  EXPECT_EQ(Count(6, 50, 55, 50, 60), 6);
  EXPECT_EQ(Count(6), 6);
}

TEST_F(DrawTest, SteepLineCrossingTheScreenEdge) {
  DrawLine(screen, 100, -50, 110, 250, 9);
  // One pixel on every visible row, none outside x 100..110.
  for (int y = 0; y < kH; ++y) EXPECT_EQ(Count(9, 100, y, 110, y), 1) << y;
  EXPECT_EQ(Count(9), kH);
}

TEST_F(DrawTest, FillBoxPastTheEdgesFillsToTheLastRowAndColumn) {
  FillBox(screen, 0, 106, 640, 200, 1);
  EXPECT_EQ(Count(1, 0, 106, kW - 1, kH - 1), kW * (kH - 106));
  EXPECT_EQ(Count(1), kW * (kH - 106));
  EXPECT_EQ(screen.Pixel(639, 199), 1);
  EXPECT_EQ(screen.Pixel(0, 105), 0);
}

TEST_F(DrawTest, BoxCornersInAnyOrder) {
  FillBox(screen, 30, 40, 20, 35, 5);
  EXPECT_EQ(Count(5, 20, 35, 30, 40), 11 * 6);
  EXPECT_EQ(Count(5), 11 * 6);

  DrawBox(screen, 100, 95, 639, 105, 15);
  EXPECT_EQ(screen.Pixel(100, 95), 15);
  EXPECT_EQ(screen.Pixel(639, 105), 15);
  EXPECT_EQ(screen.Pixel(370, 95), 15);
  EXPECT_EQ(screen.Pixel(100, 100), 15);
  EXPECT_EQ(screen.Pixel(370, 100), 0);  // inside stays
  EXPECT_EQ(Count(15), 2 * 540 + 2 * 9);
}

TEST(CircleTest, VerticalRadiusIsR107Over256Rounded) {
  const std::pair<int, int> cases[] = {{3, 1}, {5, 2}, {10, 4}, {20, 8}, {30, 13}, {0, 0}};
  for (auto [r, ry] : cases) EXPECT_EQ(CircleVerticalRadius(r), ry) << r;
}

TEST_F(DrawTest, CircleOutlineHasItsExtremesAndAClosedInside) {
  DrawCircle(screen, 320, 100, 10, 15);
  // The four extreme points of the ellipse rx 10, ry 4.
  EXPECT_EQ(screen.Pixel(330, 100), 15);
  EXPECT_EQ(screen.Pixel(310, 100), 15);
  EXPECT_EQ(screen.Pixel(320, 96), 15);
  EXPECT_EQ(screen.Pixel(320, 104), 15);
  // Nothing beyond them, the centre is empty.
  EXPECT_EQ(Count(15, 0, 0, kW - 1, 95), 0);
  EXPECT_EQ(Count(15, 0, 105, kW - 1, kH - 1), 0);
  EXPECT_EQ(Count(15, 0, 0, 309, kH - 1), 0);
  EXPECT_EQ(Count(15, 331, 0, kW - 1, kH - 1), 0);
  EXPECT_EQ(screen.Pixel(320, 100), 0);

  // Filling from the centre stays inside the outline.
  FloodFill(screen, 320, 100, 15);
  EXPECT_EQ(screen.Pixel(320, 100), 15);
  EXPECT_EQ(screen.Pixel(325, 102), 15);
  EXPECT_EQ(Count(15, 0, 0, kW - 1, 95), 0);
  EXPECT_EQ(Count(15, 0, 105, kW - 1, kH - 1), 0);
  EXPECT_EQ(screen.Pixel(309, 100), 0);
  EXPECT_EQ(screen.Pixel(331, 100), 0);
}

TEST_F(DrawTest, EveryGameCircleHoldsAFill) {
  for (int r : {3, 5, 10, 30}) {
    screen.ClearScreen();
    DrawCircle(screen, 200, 100, r, 14);
    FloodFill(screen, 200, 100, 14);
    const int ry = CircleVerticalRadius(r);
    EXPECT_EQ(Count(14, 0, 0, kW - 1, 100 - ry - 1), 0) << r;
    EXPECT_EQ(Count(14, 0, 100 + ry + 1, kW - 1, kH - 1), 0) << r;
    EXPECT_EQ(Count(14, 0, 0, 200 - r - 1, kH - 1), 0) << r;
    EXPECT_EQ(Count(14, 200 + r + 1, 0, kW - 1, kH - 1), 0) << r;
  }
}

TEST_F(DrawTest, FloodFillStopsAtTheBorderColourOnly) {
  FillBox(screen, 0, 0, kW - 1, kH - 1, 1);
  DrawBox(screen, 10, 10, 20, 20, 4);
  SetPixel(screen, 15, 15, 2);  // another colour inside is painted over
  FloodFill(screen, 12, 12, 6, 4);
  EXPECT_EQ(Count(6, 11, 11, 19, 19), 81);
  EXPECT_EQ(Count(6), 81);
  EXPECT_EQ(Count(4), 40);  // the border stays
}

TEST_F(DrawTest, FloodFillDoesNothingFromABorderPixelOrOffScreen) {
  DrawBox(screen, 10, 10, 20, 20, 4);
  FloodFill(screen, 10, 10, 4);
  FloodFill(screen, -1, 5, 3);
  FloodFill(screen, 5, 200, 3);
  EXPECT_EQ(Count(4), 40);
  EXPECT_EQ(Count(0), kW * kH - 40);
}

TEST_F(DrawTest, FloodFillOfTheWholeScreen) {
  FloodFill(screen, 320, 100, 12);
  EXPECT_EQ(Count(12), kW * kH);
}

TEST_F(DrawTest, HugeCoordinatesDrawOnlyOnScreenPixels) {
  constexpr int kLo = INT16_MIN;
  constexpr int kHi = INT16_MAX;
  DrawLine(screen, kLo, kLo, kHi, kHi, 3);
  DrawCircle(screen, kLo, kLo, kHi, 3);
  DrawCircle(screen, 320, 100, kHi, 3);
  FillBox(screen, kLo, kLo, kLo, kHi, 3);
  SetPixel(screen, kHi, kLo, 3);
  // The diagonal from corner to corner of the 16-bit plane passes through (0,0)..(199,199).
  for (int i = 0; i < kH; ++i) EXPECT_EQ(screen.Pixel(i, i), 3) << i;
  EXPECT_EQ(Count(3), kH);

  FillBox(screen, kLo, kLo, kHi, kHi, 7);
  EXPECT_EQ(Count(7), kW * kH);
}

}  // namespace
}  // namespace fd::test
