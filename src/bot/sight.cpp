/*
 * Turns one picture into a Sight by comparing pixels at fixed places with expected colours and
 * glyphs. ReadSight starts with the status line, and only when both players' numbers can be read
 * does it go on to the dots, the figures and the crosshairs. Each reader fills its own fields of
 * the same Sight and leaves the defaults where it finds nothing. No picture influences the next;
 * the only thing kept between calls is the glyph table.
 */
#include "bot/sight.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/draw.h"
#include "console/font8x8.h"

namespace fd {

namespace {

constexpr int kCell = 8;          // pixels per text cell, each way
// Text rows and columns count from 1, so row 13 covers pixel rows 96..103, between the two views,
// and column 14 starts at pixel 104, right of the map's dots.
constexpr int kStatusRow = 13;    // text row of the status line
constexpr int kStatusFirst = 14;  // its first column
constexpr int kArrowColumns[] = {18, 46};
constexpr std::uint8_t kWhite = 15;
constexpr std::uint8_t kRed = 4;
constexpr std::uint8_t kDotColours[] = {12, 13};

// The map box's inside, where dots can stand: map columns 1..99, rows 76..124.
constexpr int kMapLeft = 1, kMapRight = 99, kMapTop = 76, kMapBottom = 124;

constexpr SightBand kViews[] = {{0, 94, 320, 35}, {106, 199, 320, 160}};

// Crosshairs move on a lattice: 50 pixels sideways and 10 up or down from the centre.
constexpr int kAimStepX = 50, kAimStepY = 10;

std::uint8_t At(const std::uint8_t* pixels, int x, int y) {
  return pixels[static_cast<std::size_t>(y) * kScreenWidth + static_cast<std::size_t>(x)];
}

bool OnScreen(int x, int y) {
  return x >= 0 && x < kScreenWidth && y >= 0 && y < kScreenHeight;
}

// A text cell's lit pixels as eight rows of eight bits, in the font table's layout.
std::uint64_t CellPattern(const std::uint8_t* pixels, int row, int column) {
  // Row gy fills byte gy, with the leftmost pixel in the highest bit: a top row lit only at its
  // left edge gives 0x80. Any colour but 0 counts as lit, so the text's colour does not matter.
  std::uint64_t pattern = 0;
  const int x0 = (column - 1) * kCell;
  const int y0 = (row - 1) * kCell;
  for (int gy = 0; gy < kCell; ++gy) {
    const std::uint8_t* line = pixels + static_cast<std::size_t>(y0 + gy) * kScreenWidth + x0;
    std::uint64_t bits = 0;
    for (int gx = 0; gx < kCell; ++gx) bits = (bits << 1U) | (line[gx] != 0 ? 1U : 0U);
    pattern |= bits << (8U * static_cast<unsigned>(gy));
  }
  return pattern;
}

// The printable characters by their glyph, sorted for a binary search.
const std::vector<std::pair<std::uint64_t, char>>& GlyphIndex() {
  // Built on the first call and kept, since every status cell of every picture is looked up here.
  static const std::vector<std::pair<std::uint64_t, char>> index = [] {
    std::vector<std::pair<std::uint64_t, char>> out;
    for (int code = ' '; code <= '~'; ++code) {
      const Glyph& glyph = GlyphFor(static_cast<std::uint8_t>(code));
      std::uint64_t pattern = 0;
      for (std::size_t gy = 0; gy < glyph.size(); ++gy) {
        pattern |= std::uint64_t{glyph[gy]} << (8U * gy);
      }
      out.emplace_back(pattern, static_cast<char>(code));
    }
    std::sort(out.begin(), out.end());
    return out;
  }();
  return index;
}

char CellChar(const std::uint8_t* pixels, int row, int column) {
  const std::uint64_t pattern = CellPattern(pixels, row, column);
  const auto& index = GlyphIndex();
  // The pair with '\0' sorts before every printable character of the same pattern, so the search
  // lands on the first match, the lowest code if glyphs are alike. An unknown pattern reads as
  // '?', just as a real question mark does.
  const auto it = std::lower_bound(index.begin(), index.end(), std::make_pair(pattern, '\0'));
  return it != index.end() && it->first == pattern ? it->second : '?';
}

// The signed number printed after `label`, starting the search at `from`; advances `from`.
std::optional<int> NumberAfter(std::string_view line, std::string_view label, std::size_t* from) {
  const std::size_t at = line.find(label, *from);
  if (at == std::string_view::npos) return std::nullopt;
  std::size_t i = at + label.size();
  while (i < line.size() && line[i] == ' ') ++i;
  bool negative = false;
  if (i < line.size() && line[i] == '-') {
    negative = true;
    ++i;
  }
  // A label without a digit after it counts as unread, and `from` stays where it was.
  if (i >= line.size() || line[i] < '0' || line[i] > '9') return std::nullopt;
  int value = 0;
  // The limit keeps a long run of digits from overflowing: 99999 may still take one more digit, so
  // no value exceeds 999999.
  while (i < line.size() && line[i] >= '0' && line[i] <= '9' && value < 100000) {
    value = value * 10 + (line[i] - '0');
    ++i;
  }
  *from = i;
  return negative ? -value : value;
}

int FacingOf(char arrow) {
  switch (arrow) {
    case '^':
      return 1;
    case '>':
      return 2;
    case 'V':
      return 3;
    case '<':
      return 4;
    default:
      return 0;
  }
}

void ReadStatus(const std::uint8_t* pixels, Sight* sight) {
  std::string line;
  line.reserve(kTextColumns);
  for (int column = kStatusFirst; column <= kTextColumns; ++column) {
    line.push_back(CellChar(pixels, kStatusRow, column));
  }
  std::size_t from = 0;
  for (int player = 1; player <= 2; ++player) {
    PlayerSight& p = sight->players[static_cast<std::size_t>(player - 1)];
    const std::optional<int> health = NumberAfter(line, "Health:", &from);
    // The order matters: `from` moves past each number read, so the second player's search begins
    // after the first player's ammunition and finds the second pair of labels.
    const std::optional<int> ammo = health ? NumberAfter(line, "Ammo:", &from) : std::nullopt;
    p.statusRead = health.has_value() && ammo.has_value();
    p.health = health.value_or(0);
    p.ammo = ammo.value_or(0);
    // Columns 18 and 46 become indexes 4 and 32 in `line`, which begins at column 14. An
    // unreadable arrow gives 0 but does not make the status unread.
    p.facing = FacingOf(line[static_cast<std::size_t>(kArrowColumns[player - 1] - kStatusFirst)]);
  }
}

void ReadDots(const std::uint8_t* pixels, Sight* sight) {
  for (int y = kMapTop; y <= kMapBottom; ++y) {
    const std::uint8_t* row = pixels + static_cast<std::size_t>(y) * kScreenWidth;
    for (int x = kMapLeft; x <= kMapRight; ++x) {
      for (std::size_t n = 0; n < 2; ++n) {
        // The first player's dot has colour 12, the second's 13. Should a colour occur more than
        // once, the last pixel in scan order stands, the lowest and then the rightmost.
        if (row[x] == kDotColours[n]) {
          sight->players[n].dotSeen = true;
          sight->players[n].mapX = x;
          sight->players[n].mapY = y;
        }
      }
    }
  }
}

int CountRed(const std::uint8_t* pixels, std::initializer_list<int> xs,
             std::initializer_list<int> ys) {
  int red = 0;
  for (int y : ys) {
    for (int x : xs) red += At(pixels, x, y) == kRed ? 1 : 0;
  }
  return red;
}

// The opponent's figure in a view: the near figure's wide red body reaches x 400, the far
// figure's narrow one stands at x 310..330. Samples keep clear of where crosshair rings
// cross the bodies, and a majority decides.
Figure ReadFigure(const std::uint8_t* pixels, int player) {
  const int near = player == 1 ? 40 : 146;  // first body row
  const int far = player == 1 ? 60 : 155;
  // Eight of fifteen samples decide. For player 1 the rows are 50, 60, 70, 80 and 88. The near
  // figure is tested first, so a picture that meets both tests counts as near.
  if (CountRed(pixels, {385, 392, 398}, {near + 10, near + 20, near + 30, near + 40, near + 48}) >=
      8) {
    return Figure::kNear;
  }
  // Five of nine samples decide here, on rows 65, 75 and 85 for player 1.
  if (CountRed(pixels, {313, 320, 327}, {far + 5, far + 15, far + 25}) >= 5) return Figure::kFar;
  return Figure::kNone;
}

void ReadCrosshair(const std::uint8_t* pixels, int player, PlayerSight* p) {
  const SightBand& view = kViews[player - 1];
  const int rx = 10;
  const int ry = CircleVerticalRadius(rx);
  // Steps back from the centre in whole lattice steps to the first point inside the view: row 5
  // for player 1, 110 for player 2, and column 20 for both.
  const int firstY = view.centreY - ((view.centreY - view.top) / kAimStepY) * kAimStepY;
  const int firstX = view.centreX - (view.centreX / kAimStepX) * kAimStepX;
  for (int y = firstY; y <= view.bottom; y += kAimStepY) {
    for (int x = firstX; x < kScreenWidth; x += kAimStepX) {
      // The ring's four outermost points are tested, the upper and lower ones at the circle's own
      // vertical radius.
      const std::pair<int, int> points[] = {{x - rx, y}, {x + rx, y}, {x, y - ry}, {x, y + ry}};
      int visible = 0;
      bool white = true;
      for (const auto& [px, py] : points) {
        // A point off the screen is left out rather than counted against the ring, so one at the
        // edge can still be found by its other three.
        if (!OnScreen(px, py)) continue;
        ++visible;
        white = white && At(pixels, px, py) == kWhite;
      }
      if (white && visible >= 3) {
        p->crosshairSeen = true;
        p->aimX = x;
        p->aimY = y;
        // The first ring in scan order is taken, from the top row down and left to right.
        return;
      }
    }
  }
}

}  // namespace

// The player must be 1 or 2. The reference is to constant static data and stays valid.
const SightBand& SightBandOf(int player) {
  return kViews[player - 1];
}

Sight ReadSight(const std::uint8_t* pixels, ScreenKind screen) {
  Sight sight;
  if (screen != ScreenKind::kGraphics || pixels == nullptr) return sight;
  ReadStatus(pixels, &sight);
  // One unreadable half of the status line is enough to reject the picture, and dots, figures and
  // crosshairs then stay at their defaults.
  sight.match = sight.players[0].statusRead && sight.players[1].statusRead;
  if (!sight.match) return sight;
  ReadDots(pixels, &sight);
  for (int player = 1; player <= 2; ++player) {
    PlayerSight& p = sight.players[static_cast<std::size_t>(player - 1)];
    p.figure = ReadFigure(pixels, player);
    ReadCrosshair(pixels, player, &p);
  }
  return sight;
}

}  // namespace fd
