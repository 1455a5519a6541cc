/*
 * Checks the text side of the screen: printing, cursor movement, scrolling, clearing and colours.
 * A print changes two things, the pixels of the cells and a text layer that remembers the
 * characters, so tests read the first through CellShows or Pixel and the second through TextRow or
 * TextAt. Rows and columns count from 1, while pixels count from 0.
 */
#include "console/screen.h"

#include <gtest/gtest.h>

#include <string>

#include "console/font8x8.h"

namespace fd::test {
namespace {

// Whether the cell at (row, column) holds glyph c in colour fg on colour bg.
::testing::AssertionResult CellShows(const Screen& screen, int row, int column, char c, int fg,
                                     int bg) {
  const Glyph& glyph = GlyphFor(static_cast<std::uint8_t>(c));
  for (int gy = 0; gy < 8; ++gy) {
    for (int gx = 0; gx < 8; ++gx) {
      // The highest bit of a glyph row is its leftmost pixel, hence 0x80 shifted right by gx. Cell
      // (2, 2) begins at pixel (8, 8), and the first pixel that differs ends the comparison.
      const bool on = (glyph[static_cast<std::size_t>(gy)] & (0x80 >> gx)) != 0;
      const int want = on ? fg : bg;
      const int got = screen.Pixel((column - 1) * 8 + gx, (row - 1) * 8 + gy);
      if (got != want) {
        return ::testing::AssertionFailure() << "cell " << row << "," << column << " pixel " << gx
                                             << "," << gy << " is " << got << ", want " << want;
      }
    }
  }
  return ::testing::AssertionSuccess();
}

TEST(ScreenTest, StartsAsABlankTextScreen) {
  Screen screen;
  EXPECT_EQ(screen.kind(), ScreenKind::kText);
  EXPECT_EQ(screen.cursorRow(), 1);
  EXPECT_EQ(screen.cursorColumn(), 1);
  EXPECT_EQ(screen.textColour(), 7);
  screen.PrintText("Hi", EndLine::kNo);
  EXPECT_TRUE(CellShows(screen, 1, 1, 'H', 7, 0));
  EXPECT_TRUE(CellShows(screen, 1, 2, 'i', 7, 0));
  EXPECT_EQ(screen.cursorColumn(), 3);
}

TEST(ScreenTest, SetGraphicsScreenResets) {
  Screen screen;
  screen.PrintText("x", EndLine::kYes);
  screen.SetGraphicsScreen();
  EXPECT_EQ(screen.kind(), ScreenKind::kGraphics);
  EXPECT_EQ(screen.textColour(), 15);
  EXPECT_EQ(screen.cursorRow(), 1);
  EXPECT_EQ(screen.TextRow(1), "");
  EXPECT_EQ(screen.Pixel(0, 0), 0);
}

TEST(ScreenTest, PrintedCharacterFillsTheWholeCell) {
  Screen screen;
  screen.SetGraphicsScreen();
  // The coloured patch covers four cells. Printing in the last one, pixels 8..15 both ways, must
  // replace its background as well as draw the glyph.
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) screen.PutPixel(x, y, 2);
  }
  screen.MoveCursor(2, 2);
  screen.PrintText("A", EndLine::kNo);
  EXPECT_TRUE(CellShows(screen, 2, 2, 'A', 15, 0));
  EXPECT_EQ(screen.Pixel(7, 7), 2);   // the cell before is untouched
  EXPECT_EQ(screen.Pixel(16, 8), 0);  // the cell after was never drawn
  EXPECT_EQ(screen.TextAt(2, 2), 'A');
}

TEST(ScreenTest, EndingAFullRowMovesDownOnce) {
  Screen screen;
  // After 80 characters the row is full but the cursor has not yet moved on, so ending the line
  // goes to row 2. Wrapping at once would make it row 3.
  screen.PrintText(std::string(80, 'L'), EndLine::kYes);
  EXPECT_EQ(screen.cursorRow(), 2);
  EXPECT_EQ(screen.cursorColumn(), 1);
  screen.PrintText("next", EndLine::kNo);
  EXPECT_EQ(screen.TextRow(1), std::string(80, 'L'));
  EXPECT_EQ(screen.TextRow(2), "next");

  // Without ending the line, the 81st character wraps to the next row.
  screen.MoveCursor(5, 1);
  screen.PrintText(std::string(80, 'a') + "b", EndLine::kNo);
  EXPECT_EQ(screen.TextRow(6), "b");
  EXPECT_EQ(screen.cursorColumn(), 2);
}

TEST(ScreenTest, EndingTheLineOnRow24ScrollsRowsOneTo24) {
  Screen screen;
  // The lines are left open, so filling row 24 does not scroll yet.
  for (int row = 1; row <= 24; ++row) {
    screen.MoveCursor(row, 1);
    screen.PrintText("row" + std::to_string(row), EndLine::kNo);
  }
  screen.MoveCursor(25, 1);
  screen.PrintText("bottom", EndLine::kNo);
  screen.MoveCursor(24, 10);
  screen.PrintText("!", EndLine::kYes);
  EXPECT_EQ(screen.TextRow(1), "row2");
  // The text from row 24 fills columns 1..5 and the mark went to column 10, which leaves four
  // blanks between. Row 25 takes no part in the scroll.
  EXPECT_EQ(screen.TextRow(23), "row24    !");
  EXPECT_EQ(screen.TextRow(24), "");
  EXPECT_EQ(screen.TextRow(25), "bottom");
  EXPECT_EQ(screen.cursorRow(), 24);
  EXPECT_EQ(screen.cursorColumn(), 1);
  EXPECT_TRUE(CellShows(screen, 1, 1, 'r', 7, 0));  // pixels moved with the text
  EXPECT_TRUE(CellShows(screen, 24, 1, ' ', 7, 0));
  EXPECT_TRUE(CellShows(screen, 25, 1, 'b', 7, 0));
}

TEST(ScreenTest, PrintNumberForms) {
  // A number that is not negative gets a space in place of the sign, and each form ends with a
  // space.
  const std::pair<int, std::string> cases[] = {
      {100, " 100 "}, {-5, "-5 "}, {0, " 0 "}, {7, " 7 "}, {-32768, "-32768 "}};
  for (const auto& [n, text] : cases) {
    Screen screen;
    screen.PrintNumber(n, EndLine::kNo);
    EXPECT_EQ(screen.cursorColumn(), 1 + static_cast<int>(text.size())) << n;
    std::string shown;
    // Read cell by cell, because TextRow leaves off trailing blanks and would hide the last space.
    for (int c = 1; c <= static_cast<int>(text.size()); ++c) shown += screen.TextAt(1, c);
    EXPECT_EQ(shown, text);
  }
}

TEST(ScreenTest, BackgroundColourRemapsNumberZeroWithoutRewritingPixels) {
  Screen screen;
  screen.SetGraphicsScreen();
  screen.PutPixel(5, 5, 2);
  screen.ClearScreen();
  const auto before = screen.picture().version;
  screen.SetColours(15, 4);
  const Picture picture = screen.picture();
  // The version must change although the stored pixels stay 0; otherwise whoever shows the picture
  // could miss the new background.
  EXPECT_NE(picture.version, before);
  EXPECT_EQ(picture.background, 4);
  for (int i = 0; i < Screen::kWidth * Screen::kHeight; ++i) ASSERT_EQ(picture.pixels[i], 0);
  screen.PrintText("W", EndLine::kNo);
  EXPECT_TRUE(CellShows(screen, 1, 1, 'W', 15, 0));  // glyph white, rest number 0 (red)

  // A foreground-only change keeps the background.
  screen.SetColours(14);
  EXPECT_EQ(screen.picture().background, 4);
}

TEST(ScreenTest, TextLayerSurvivesDrawingButNotClearing) {
  Screen screen;
  screen.SetGraphicsScreen();
  screen.PrintText("Confront:", EndLine::kNo);
  // This pixel lies inside the cell of the first letter, yet the remembered character stays.
  screen.PutPixel(0, 0, 1);
  EXPECT_EQ(screen.TextRow(1), "Confront:");
  screen.ClearScreen();
  EXPECT_EQ(screen.TextRow(1), "");
}

TEST(ScreenTest, CursorBackAcrossRows) {
  Screen screen;
  screen.MoveCursor(3, 1);
  // From column 1 the cursor steps back to column 80 of the row above; at row 1, column 1 there is
  // nowhere to go and the result is false.
  EXPECT_TRUE(screen.CursorBack());
  EXPECT_EQ(screen.cursorRow(), 2);
  EXPECT_EQ(screen.cursorColumn(), 80);
  screen.MoveCursor(1, 1);
  EXPECT_FALSE(screen.CursorBack());
}

}  // namespace
}  // namespace fd::test
