#include "console/font8x8.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

namespace fd::test {
namespace {

constexpr int kFirstPrintable = 32;
constexpr int kLastPrintable = 126;

const Glyph& G(int code) {
  return GlyphFor(static_cast<std::uint8_t>(code));
}

// Column 0 is the leftmost pixel (bit 7), column 7 the rightmost (bit 0).
bool Lit(const Glyph& glyph, int row, int column) {
  return ((glyph[static_cast<std::size_t>(row)] >> (7 - column)) & 1) != 0;
}

int LeftmostLit(const Glyph& glyph, int row) {
  for (int column = 0; column < 8; ++column) {
    if (Lit(glyph, row, column)) return column;
  }
  return 8;
}

int RightmostLit(const Glyph& glyph, int row) {
  for (int column = 7; column >= 0; --column) {
    if (Lit(glyph, row, column)) return column;
  }
  return -1;
}

int LitInRow(const Glyph& glyph, int row) {
  int count = 0;
  for (int column = 0; column < 8; ++column) count += Lit(glyph, row, column) ? 1 : 0;
  return count;
}

std::string Name(int code) {
  return "code " + std::to_string(code);
}

TEST(Font, SpaceIsBlankAndEveryOtherPrintableShowsSomething) {
  for (std::uint8_t row : G(' ')) EXPECT_EQ(row, 0);
  for (int code = kFirstPrintable + 1; code <= kLastPrintable; ++code) {
    int lit = 0;
    for (int row = 0; row < 8; ++row) lit += LitInRow(G(code), row);
    EXPECT_GT(lit, 0) << Name(code);
  }
}

TEST(Font, NoGlyphTouchesTheRightHandColumn) {
  for (int code = 0; code <= 255; ++code) {
    for (int row = 0; row < 8; ++row) EXPECT_FALSE(Lit(G(code), row, 7)) << Name(code);
  }
}

TEST(Font, PrintableGlyphsAreAllDifferentAndDifferFromTheBox) {
  std::set<Glyph> seen;
  for (int code = kFirstPrintable; code <= kLastPrintable; ++code) {
    EXPECT_TRUE(seen.insert(G(code)).second) << Name(code) << " repeats an earlier glyph";
  }
  EXPECT_EQ(seen.count(G(0)), 0u);
}

TEST(Font, EveryNonPrintableCodeShowsTheSameHollowBox) {
  const Glyph& box = G(0);
  for (int code = 0; code <= 255; ++code) {
    if (code >= kFirstPrintable && code <= kLastPrintable) continue;
    EXPECT_EQ(G(code), box) << Name(code);
  }
  // Hollow: some clear pixel is walled in by lit pixels on all four sides.
  bool hollow = false;
  for (int row = 1; row < 7 && !hollow; ++row) {
    for (int column = 1; column < 7 && !hollow; ++column) {
      if (Lit(box, row, column)) continue;
      bool left = false, right = false, up = false, down = false;
      for (int c = 0; c < column; ++c) left = left || Lit(box, row, c);
      for (int c = column + 1; c < 8; ++c) right = right || Lit(box, row, c);
      for (int r = 0; r < row; ++r) up = up || Lit(box, r, column);
      for (int r = row + 1; r < 8; ++r) down = down || Lit(box, r, column);
      hollow = left && right && up && down;
    }
  }
  EXPECT_TRUE(hollow);
}

TEST(Font, OnlyDescendersReachTheBottomRow) {
  const std::string descenders = ",;_gjpqy";
  for (int code = kFirstPrintable; code <= kLastPrintable; ++code) {
    const bool descends = descenders.find(static_cast<char>(code)) != std::string::npos;
    EXPECT_EQ(LitInRow(G(code), 7) > 0, descends) << Name(code);
  }
}

TEST(Font, CapitalsAreSevenRowsTallAndSmallLettersFive) {
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    EXPECT_GT(LitInRow(G(letter), 0), 0) << letter;
    EXPECT_GT(LitInRow(G(letter), 6), 0) << letter;
  }
  for (char letter : std::string("acemnorsuvwxz")) {
    EXPECT_EQ(LitInRow(G(letter), 0) + LitInRow(G(letter), 1), 0) << letter;
    EXPECT_GT(LitInRow(G(letter), 2), 0) << letter;
    EXPECT_GT(LitInRow(G(letter), 6), 0) << letter;
  }
}

// The status strip shows facing as "^", ">", "V" and "<": each must come to a point on its side.
TEST(Font, FacingArrowsPointTheirWay) {
  const Glyph& up = G('^');
  EXPECT_EQ(LitInRow(up, 0), 1);
  EXPECT_GT(RightmostLit(up, 3) - LeftmostLit(up, 3), RightmostLit(up, 0) - LeftmostLit(up, 0));

  const Glyph& down = G('V');
  EXPECT_EQ(LitInRow(down, 6), 1);
  EXPECT_GT(RightmostLit(down, 0) - LeftmostLit(down, 0),
            RightmostLit(down, 6) - LeftmostLit(down, 6));

  const Glyph& left = G('<');
  const Glyph& right = G('>');
  for (int row : {0, 6}) {
    EXPECT_LT(LeftmostLit(left, 3), LeftmostLit(left, row)) << row;
    EXPECT_GT(RightmostLit(right, 3), RightmostLit(right, row)) << row;
  }
}

}  // namespace
}  // namespace fd::test
