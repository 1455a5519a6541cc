#include "console/screen.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstring>
#include <string>

#include "console/font8x8.h"

namespace fd {

namespace {

// Rows and columns count from 1, so row 2, column 1 gives 80. Nothing is range-checked here; the
// caller must pass a cell on the screen.
std::size_t CellIndex(int row, int column) {
  return static_cast<std::size_t>((row - 1) * Screen::kColumns + (column - 1));
}

// For each row of glyph bits, the cell's 8 pixels as a mask: 0xFF where the bit is set, the
// left pixel from the top bit. A character row is then written as one 8-byte store instead
// of a test a pixel.
using CellRowMask = std::array<std::uint8_t, Screen::kCell>;
constexpr std::array<CellRowMask, 256> kCellRowMasks = [] {
  std::array<CellRowMask, 256> masks{};
  for (unsigned bits = 0; bits < 256; ++bits) {
    for (unsigned x = 0; x < Screen::kCell; ++x) {
      masks[bits][x] = (bits & (0x80U >> x)) != 0 ? 0xFF : 0x00;
    }
  }
  return masks;
}();

// `colour` in each byte of a word.
std::uint64_t EveryByte(std::uint8_t colour) {
  return 0x0101010101010101ULL * colour;
}

}  // namespace

std::uint64_t Screen::Identity::Next() {
  // The first value handed out is 1. Relaxed order is enough because the numbers only have to
  // differ, even between threads.
  static std::atomic<std::uint64_t> last{0};
  return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

Screen::Screen() {
  Blank();
}

void Screen::TouchArea(int x1, int y1, int x2, int y2) {
  ++version_;
  const int left = std::max(std::min(x1, x2), 0);
  const int right = std::min(std::max(x1, x2), kWidth - 1);
  const int top = std::max(std::min(y1, y2), 0);
  const int bottom = std::min(std::max(y1, y2), kHeight - 1);
  if (left > right || top > bottom) return;
  MarkTiles(TilesOf(left, right), top, bottom);
}

void Screen::VersionMarkedTiles() const {
  constexpr unsigned kWholeRow = (1U << kTilesPerRow) - 1;
  for (std::size_t y = 0; y < marked_.size(); ++y) {
    auto tiles = static_cast<unsigned>(marked_[y]);
    if (tiles == 0) continue;
    marked_[y] = 0;
    rowVersions_[y] = version_;
    std::uint64_t* row = tileVersions_.data() + y * kTilesPerRow;
    if (tiles == kWholeRow) {
      std::fill_n(row, kTilesPerRow, version_);
    } else {
      for (; tiles != 0; tiles &= tiles - 1) row[std::countr_zero(tiles)] = version_;
    }
  }
  versionedAt_ = version_;
}

void Screen::Blank() {
  pixels_.fill(0);
  text_.fill(' ');
  row_ = 1;
  column_ = 1;
  pendingWrap_ = false;
  Touch();
}

void Screen::SetGraphicsScreen() {
  SwitchTo(ScreenKind::kGraphics);
}

void Screen::SetTextScreen() {
  SwitchTo(ScreenKind::kText);
}

void Screen::SwitchTo(ScreenKind kind) {
  kind_ = kind;
  foreground_ = kind == ScreenKind::kText ? kTextScreenColour : kGraphicsTextColour;
  cellBackground_ = 0;
  background_ = 0;
  cursorShown_ = false;
  Blank();
}

void Screen::ClearScreen() {
  Blank();
}

void Screen::SetColours(int fg, std::optional<int> bg) {
  foreground_ = static_cast<std::uint8_t>(fg & 15);
  if (bg) {
    if (kind_ == ScreenKind::kGraphics) {
      background_ = static_cast<std::uint8_t>(*bg & 15);
    } else {
      cellBackground_ = static_cast<std::uint8_t>(*bg & 15);
    }
  }
  // The stored pixels keep their numbers, so no tile is stamped even when number 0 starts to show
  // as another colour.
  TouchState();
}

void Screen::MoveCursor(int row, int column) {
  row_ = std::clamp(row, 1, kRows);
  column_ = std::clamp(column, 1, kColumns);
  pendingWrap_ = false;
  TouchState();
}

void Screen::DrawCell(int row, int column, std::uint8_t c) {
  const Glyph& glyph = GlyphFor(c);
  const int x0 = (column - 1) * kCell;
  const int y0 = (row - 1) * kCell;
  // On the graphics screen the rest of the cell is colour 0, whatever number 0 shows as.
  const std::uint8_t rest = kind_ == ScreenKind::kText ? cellBackground_ : 0;
  const std::uint64_t ink = EveryByte(foreground_);
  const std::uint64_t paper = EveryByte(rest);
  static_assert(sizeof(CellRowMask) == sizeof(std::uint64_t), "a cell row is one word");
  for (int gy = 0; gy < kCell; ++gy) {
    std::uint64_t mask = 0;
    std::memcpy(&mask, kCellRowMasks[glyph[static_cast<std::size_t>(gy)]].data(), sizeof mask);
    const std::uint64_t pixels = (mask & ink) | (~mask & paper);
    std::memcpy(Row(y0 + gy) + x0, &pixels, sizeof pixels);
  }
  text_[CellIndex(row, column)] = static_cast<char>(c);
}

void Screen::PutChar(std::uint8_t c) {
  // A character after the last column goes to the start of the next row, as after a line
  // end.
  if (pendingWrap_) NewLine();
  // Taken after any wrap and before the cursor moves on, so the area touched is the cell drawn.
  const int x0 = (column_ - 1) * kCell;
  const int y0 = (row_ - 1) * kCell;
  DrawCell(row_, column_, c);
  if (column_ == kColumns) {
    pendingWrap_ = true;
  } else {
    ++column_;
  }
  TouchArea(x0, y0, x0 + kCell - 1, y0 + kCell - 1);
}

void Screen::NewLine() {
  pendingWrap_ = false;
  column_ = 1;
  if (row_ >= kRows - 1) {
    ScrollUp();
    row_ = kRows - 1;
  } else {
    ++row_;
  }
  TouchState();  // a scroll has said where it moved pixels
}

bool Screen::CursorBack() {
  if (pendingWrap_) {
    pendingWrap_ = false;
    // The reported cursor position is unchanged, so the version stays as it is.
    return true;  // the cursor is still on column 80, the cell just filled
  }
  if (column_ > 1) {
    --column_;
  } else if (row_ > 1) {
    --row_;
    column_ = kColumns;
  } else {
    return false;
  }
  TouchState();
  return true;
}

void Screen::ScrollUp() {
  // Rows 1..24 move up one row; the new row 24 is blank; row 25 stays.
  constexpr int kScrolledRows = kRows - 1;
  const std::size_t rowBytes = static_cast<std::size_t>(kWidth * kCell);
  // Source and destination overlap, which memmove allows. One text row is 640 x 8 = 5120 bytes,
  // and 23 of them move.
  std::memmove(pixels_.data(), pixels_.data() + rowBytes, rowBytes * (kScrolledRows - 1));
  const std::uint8_t rest = kind_ == ScreenKind::kText ? cellBackground_ : 0;
  std::memset(pixels_.data() + rowBytes * (kScrolledRows - 1), rest, rowBytes);
  std::memmove(text_.data(), text_.data() + kColumns,
               static_cast<std::size_t>(kColumns * (kScrolledRows - 1)));
  std::fill_n(text_.data() + kColumns * (kScrolledRows - 1), kColumns, ' ');
  Touch();
}

void Screen::PrintText(std::string_view text, EndLine end) {
  for (char c : text) PutChar(static_cast<std::uint8_t>(c));
  if (end == EndLine::kYes) NewLine();
}

void Screen::PrintNumber(int n, EndLine end) {
  // Printed piece by piece: the sign position, the digits, the trailing space.
  if (n >= 0) PutChar(' ');
  // to_string supplies the minus sign itself, so 5 and -5 both fill three cells with the trailing
  // space.
  PrintText(std::to_string(n), EndLine::kNo);
  PutChar(' ');
  if (end == EndLine::kYes) NewLine();
}

std::uint8_t Screen::Pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= kWidth || y >= kHeight) return 0;
  return Row(y)[x];
}

void Screen::PutPixel(int x, int y, std::uint8_t colour) {
  if (x < 0 || y < 0 || x >= kWidth || y >= kHeight) return;
  Row(y)[x] = colour;
  TouchArea(x, y, x, y);
}

char Screen::TextAt(int row, int column) const {
  return text_[CellIndex(row, column)];
}

std::string Screen::TextRow(int row) const {
  std::string s(text_.data() + CellIndex(row, 1), kColumns);
  // On an all-space row the search gives npos, and adding 1 wraps to 0, so the whole string is
  // erased.
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

void Screen::ShowCursor(bool shown) {
  // Repeating the current setting leaves the version alone, so the picture does not count as
  // changed.
  if (cursorShown_ != shown) {
    cursorShown_ = shown;
    TouchState();
  }
}

}  // namespace fd
