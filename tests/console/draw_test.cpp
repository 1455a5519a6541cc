/*
 * Checks the drawing services by calling them on a Screen and reading the pixels back, counting a
 * colour in a rectangle to prove both that a shape is there and that nothing lies outside it. The
 * later tests turn to change tracking: a Picture carries version numbers for rows and tiles, and a
 * drawing must raise those covering the pixels it alters. One test compares pixels and versions
 * around single drawings; another plays a reader that copies only newer tiles and must still end
 * up with the whole screen. Pixels written directly through Row need a Touch before a picture is
 * taken.
 */
#include "console/draw.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace fd::test {
namespace {

// Several tests write the last column and row as 639 and 199, so their numbers hold only for a 640
// by 200 screen.
constexpr int kW = Screen::kWidth;
constexpr int kH = Screen::kHeight;

class DrawTest : public ::testing::Test {
 protected:
  // The framework builds a new fixture for each test, so every test starts from its own graphics
  // screen. The counts of colour 0 and the whole-screen fill rely on that screen being blank.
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
  // Both ends are off the sides and the row is above the screen, so clipping in x alone would
  // still leave something to draw.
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
  // Together with the loop above, a total of kH rules out pixels outside columns 100..110: each of
  // the 200 rows has already accounted for one.
  EXPECT_EQ(Count(9), kH);
}

TEST_F(DrawTest, FillBoxPastTheEdgesFillsToTheLastRowAndColumn) {
  // The far corner is one past the last column and row. Rows 106..199 remain, which is 94 rows of
  // 640 pixels.
  FillBox(screen, 0, 106, 640, 200, 1);
  EXPECT_EQ(Count(1, 0, 106, kW - 1, kH - 1), kW * (kH - 106));
  EXPECT_EQ(Count(1), kW * (kH - 106));
  EXPECT_EQ(screen.Pixel(639, 199), 1);
  EXPECT_EQ(screen.Pixel(0, 105), 0);
}

TEST_F(DrawTest, BoxCornersInAnyOrder) {
  // The first corner is the bottom right one. Columns 20..30 and rows 35..40, both ends included,
  // give 11 * 6 = 66 pixels.
  FillBox(screen, 30, 40, 20, 35, 5);
  EXPECT_EQ(Count(5, 20, 35, 30, 40), 11 * 6);
  EXPECT_EQ(Count(5), 11 * 6);

  DrawBox(screen, 100, 95, 639, 105, 15);
  EXPECT_EQ(screen.Pixel(100, 95), 15);
  EXPECT_EQ(screen.Pixel(639, 105), 15);
  EXPECT_EQ(screen.Pixel(370, 95), 15);
  EXPECT_EQ(screen.Pixel(100, 100), 15);
  EXPECT_EQ(screen.Pixel(370, 100), 0);  // inside stays
  // The outline is 540 wide and 11 high. The two long sides hold the corners, so each short side
  // adds only the 9 rows between them.
  EXPECT_EQ(Count(15), 2 * 540 + 2 * 9);
}

// The radius is scaled by 107/256 and rounded to nearest: 10 gives 4.18 and so 4, while 30 gives
// 12.54 and so 13, where cutting off the fraction would give 12.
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
    // The screen is shared by all four radii, so the last circle must go before the next is
    // counted.
    screen.ClearScreen();
    DrawCircle(screen, 200, 100, r, 14);
    // With no separate border colour the fill stops at its own colour, here the outline's. A gap
    // in the outline would let paint out past the extremes checked below.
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
  // Paint is 6 and border is 4. The background 1 and the stray 2 are both covered, giving the 9 by
  // 9 inside, 81 pixels; the 11 by 11 outline keeps its 121 - 81 = 40.
  FloodFill(screen, 12, 12, 6, 4);
  EXPECT_EQ(Count(6, 11, 11, 19, 19), 81);
  EXPECT_EQ(Count(6), 81);
  EXPECT_EQ(Count(4), 40);  // the border stays
}

TEST_F(DrawTest, FloodFillDoesNothingFromABorderPixelOrOffScreen) {
  DrawBox(screen, 10, 10, 20, 20, 4);
  // The start pixel already has the border colour, so there is nothing to paint. The next two
  // calls start left of the screen and one row below it.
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
  // This circle's rightmost point is -32768 + 32767 = -1, just off the screen. The next one
  // surrounds the screen without touching it, so the diagonal alone accounts for the kH pixels
  // counted below.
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

// A platform compares only the tiles a picture says changed, so a drawing that changes a
// pixel without marking its tile would leave the window showing the old picture.
TEST(DrawTilesTest, EveryDrawingMarksTheTilesOfThePixelsItChanged) {
  struct Case {
    const char* name;
    // A plain function pointer, so the lambdas cannot capture; they can still use kW and kH
    // because those are constants.
    void (*draw)(Screen&);
    int mostTiles;  // the tiles it may mark at most, so a platform has little to compare
  };
  // A tile is one pixel row high, so the limits follow from rows. The box from 600,150 shows rows
  // 150..199 inside one tile column, 50 tiles. The outline from 500,150 gets 52: three for its top
  // edge and one for each of the 49 rows below.
  const Case kCases[] = {
      {"a pixel", [](Screen& s) { SetPixel(s, 130, 70, 4); }, 1},
      {"a pixel off the screen", [](Screen& s) { SetPixel(s, -1, 70, 4); }, 0},
      {"a pixel put by the screen", [](Screen& s) { s.PutPixel(639, 199, 2); }, 1},
      {"a steep line", [](Screen& s) { DrawLine(s, 300, -40, 310, 260, 9); }, 400},
      {"a line right to left, bottom to top", [](Screen& s) { DrawLine(s, 600, 190, 5, 3, 3); },
       kTiles},
      {"a vertical line", [](Screen& s) { DrawLine(s, 64, 10, 64, 40, 5); }, 31},
      {"a box", [](Screen& s) { DrawBox(s, 20, 20, 200, 90, 14); }, kTiles},
      {"a box across the edge", [](Screen& s) { FillBox(s, 600, 150, 700, 260, 6); }, 50},
      {"whole rows", [](Screen& s) { FillBox(s, 0, 106, 639, 120, 1); }, 150},
      {"a flat circle", [](Screen& s) { DrawCircle(s, 320, 100, 1, 12); }, 2},
      {"a circle", [](Screen& s) { DrawCircle(s, 100, 100, 60, 12); }, kTiles},
      {"a circle over the corner", [](Screen& s) { DrawCircle(s, 2, 2, 30, 12); }, kTiles},
      {"a filled circle",
       [](Screen& s) {
         DrawCircle(s, 400, 100, 50, 10);
         // The background also holds pixels of colour 10, and these stop the fill just as the
         // outline does, so they stay as they are.
         FloodFill(s, 400, 100, 10, 10);
       },
       kTiles},
      {"pixels in the four corners",
       [](Screen& s) {
         SetPixel(s, 0, 0, 4);
         SetPixel(s, kW - 1, 0, 4);
         SetPixel(s, 0, kH - 1, 4);
         SetPixel(s, kW - 1, kH - 1, 4);
       },
       4},
      {"pixels just off each edge",
       [](Screen& s) {
         // In pixels stored row by row, an unclipped x of kW on row 5 would land on the first
         // pixel of row 6.
         SetPixel(s, kW, 5, 4);
         SetPixel(s, 5, kH, 4);
         SetPixel(s, -1, -1, 4);
       },
       0},
      {"a line along the top row, clipped both ends",
       [](Screen& s) { DrawLine(s, -30, 0, 700, 0, 11); }, kTilesPerRow},
      {"a line above the screen", [](Screen& s) { DrawLine(s, -30, -5, 700, -5, 11); }, 0},
      {"a vertical line down the last column, clipped",
       [](Screen& s) { DrawLine(s, kW - 1, -10, kW - 1, 300, 5); }, kH},
      {"a steep line out through the right edge",
       [](Screen& s) { DrawLine(s, 630, 10, 660, 190, 9); }, 181},
      {"a box over the top left corner", [](Screen& s) { FillBox(s, -20, -20, 70, 10, 6); }, 22},
      {"an outline whose right and bottom edges are off the screen",
       [](Screen& s) { DrawBox(s, 500, 150, 700, 260, 14); }, 52},
      {"a circle over the bottom right corner", [](Screen& s) { DrawCircle(s, 630, 195, 30, 12); },
       18},
      {"a circle wholly off the screen", [](Screen& s) { DrawCircle(s, 900, 100, 30, 12); }, 0},
      {"a flat circle on the top edge", [](Screen& s) { DrawCircle(s, 639, 0, 1, 12); }, 1},
      {"a fill into the bottom right corner",
       [](Screen& s) {
         // The right and bottom sides are off the screen, so the screen's own edges close the
         // area. Rows 180..199 make up the 20 tiles.
         DrawBox(s, 600, 180, 700, 260, 10);
         FloodFill(s, 620, 190, 13, 10);
       },
       20},
      {"a character", [](Screen& s) { s.PrintText("A", EndLine::kNo); }, Screen::kCell},
      {"a character in the last cell",
       [](Screen& s) {
         // MoveCursor takes the row first, then the column, both counted from 1.
         s.MoveCursor(25, 80);
         s.PrintText("Z", EndLine::kNo);
       },
       Screen::kCell},
      {"a wrapped line",
       [](Screen& s) {
         // Six cells are left from column 75 to 80, so the other 15 of the 21 characters go on to
         // the next line.
         s.MoveCursor(10, 75);
         s.PrintText("wrapping past the end", EndLine::kYes);
       },
       kTiles},
      {"a scroll",
       [](Screen& s) {
         s.MoveCursor(24, 1);
         s.PrintText("last", EndLine::kYes);
       },
       kTiles},
      {"a clear", [](Screen& s) { s.ClearScreen(); }, kTiles},
      {"only the cursor and the colours",
       [](Screen& s) {
         s.MoveCursor(3, 3);
         s.SetColours(4, 2);
       },
       0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Screen screen;
    screen.SetGraphicsScreen();
    // A busy background, so that any drawing changes pixels.
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) screen.Row(y)[x] = static_cast<std::uint8_t>((x * 7 + y) % 13);
    }
    // Touch must come before the snapshot; otherwise the versions raised for the background would
    // be mixed up with those raised by the drawing.
    screen.Touch();
    const Picture before = screen.picture();
    // Pixels and tile versions are copied out so that the comparison does not depend on what the
    // pointers in the earlier picture show after the drawing.
    const std::vector<std::uint8_t> pixels(before.pixels, before.pixels + kW * kH);
    const std::vector<std::uint64_t> tiles(before.tileVersions, before.tileVersions + kTiles);
    c.draw(screen);
    const Picture after = screen.picture();
    EXPECT_EQ(after.source, before.source);
    int unmarked = 0;
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) {
        const std::size_t at = static_cast<std::size_t>(y * kW + x);
        const auto tile = static_cast<std::size_t>(y * kTilesPerRow + x / kTileWidth);
        // Both versions must have risen: a reader that skips a row by its row version never gets
        // to look at the tiles in it.
        if (after.pixels[at] != pixels[at] &&
            (after.tileVersions[tile] <= before.version ||
             after.rowVersions[static_cast<std::size_t>(y)] <= before.version)) {
          ++unmarked;
        }
      }
    }
    EXPECT_EQ(unmarked, 0);
    int marked = 0;
    for (int t = 0; t < kTiles; ++t) {
      // This counts tiles with a new version whether or not a pixel in them changed, so marking
      // too much fails the test as well.
      if (after.tileVersions[t] != tiles[static_cast<std::size_t>(t)]) ++marked;
    }
    EXPECT_LE(marked, c.mostTiles);
  }
}

// The window and the page look at the picture now and then, not after every drawing, and
// copy only the tiles whose version is above that of the picture they last took. After any
// run of drawings between two looks, what they copied must be the whole screen.
TEST(DrawTilesTest, AReaderCopyingOnlyChangedTilesKeepsUpOverManyPictures) {
  struct Reader {
    void Look(const Picture& p) {
      for (int y = 0; y < kH; ++y) {
        if (p.rowVersions[static_cast<std::size_t>(y)] <= seen) continue;
        for (int t = 0; t < kTilesPerRow; ++t) {
          if (p.tileVersions[static_cast<std::size_t>(y * kTilesPerRow + t)] <= seen) continue;
          const std::size_t at = static_cast<std::size_t>(y * kW + t * kTileWidth);
          std::copy_n(p.pixels + at, kTileWidth, pixels.begin() + static_cast<std::ptrdiff_t>(at));
        }
      }
      // Set only after the copying, since the loops compare against the previous look. Raising it
      // earlier would make them skip the very tiles that are new.
      seen = p.version;
    }
    std::vector<std::uint8_t> pixels = std::vector<std::uint8_t>(kW * kH, 0);
    std::uint64_t seen = 0;
  };
  struct Step {
    const char* name;
    void (*draw)(Screen&);
    bool look;  // the reader takes a picture after this drawing
  };
  // The steps build on one another on a single screen: the fill needs the circle drawn before it.
  // Where look is false the changes pile up, so the look after the slanted line must pick up three
  // drawings at once.
  const Step kSteps[] = {
      {"a pixel in the corner", [](Screen& s) { SetPixel(s, 0, 0, 4); }, true},
      {"a line across the view", [](Screen& s) { DrawLine(s, -10, 50, 650, 50, 2); }, false},
      {"a trunk", [](Screen& s) { FillBox(s, 120, 40, 130, 94, 6); }, true},
      {"only the cursor", [](Screen& s) { s.MoveCursor(5, 5); }, true},
      {"an outline across tiles", [](Screen& s) { DrawBox(s, 60, 60, 200, 120, 14); }, true},
      {"a circle over the edge", [](Screen& s) { DrawCircle(s, 635, 100, 40, 12); }, false},
      {"its inside filled", [](Screen& s) { FloodFill(s, 630, 100, 12); }, false},
      {"a slanted line", [](Screen& s) { DrawLine(s, 0, 199, 639, 0, 1); }, true},
      {"nothing", [](Screen& /*s*/) {}, true},
      {"a character", [](Screen& s) { s.PrintText("Q", EndLine::kNo); }, true},
      {"a scroll",
       [](Screen& s) {
         s.MoveCursor(24, 1);
         s.PrintText("up", EndLine::kYes);
       },
       true},
      {"a pixel on the last row", [](Screen& s) { s.PutPixel(300, kH - 1, 9); }, true},
  };
  Screen screen;
  screen.SetGraphicsScreen();
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) screen.Row(y)[x] = static_cast<std::uint8_t>((x * 5 + y) % 11);
  }
  screen.Touch();
  Reader reader;
  // The reader starts with zeros and a seen version of 0, so this first look has to bring over the
  // whole background.
  reader.Look(screen.picture());
  for (const Step& step : kSteps) {
    SCOPED_TRACE(step.name);
    step.draw(screen);
    if (!step.look) continue;
    const Picture p = screen.picture();
    reader.Look(p);
    // The whole screen is compared, not just the last shape, so a tile missed at an earlier look
    // shows up here too.
    EXPECT_TRUE(std::equal(reader.pixels.begin(), reader.pixels.end(), p.pixels));
  }
}

// Versions can be compared only within one source. If a copy kept its original's source, a reader
// could take the two screens' version numbers for one history and skip tiles that differ.
TEST(DrawTilesTest, ACopiedScreenIsAnotherSource) {
  Screen screen;
  const Screen copy = screen;
  Screen assigned;
  assigned = screen;
  EXPECT_NE(copy.picture().source, screen.picture().source);
  EXPECT_NE(assigned.picture().source, screen.picture().source);
  EXPECT_NE(assigned.picture().source, copy.picture().source);
  EXPECT_NE(screen.picture().source, 0U);
}

}  // namespace
}  // namespace fd::test
