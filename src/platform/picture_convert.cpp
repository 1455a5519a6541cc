/*
 * Turns colour numbers into pixels through a 16-entry table built once per picture, so each of the
 * 128,000 pixels costs one lookup. The cursor comes last, packed in the same order, because the
 * pixel loop would overwrite it.
 */
#include "platform/picture_convert.h"

#include <algorithm>
#include <cstddef>

#include "platform/palette.h"

namespace fd {

namespace {

constexpr std::uint32_t Pixel(std::uint32_t rgb, PixelOrder order) {
  if (order == PixelOrder::kAbgr) {
    // Swaps red and blue and keeps green: 0xAA5500 becomes 0x0055AA, then 0xFF0055AA with the
    // alpha.
    rgb = (rgb & 0xFFU) << 16 | (rgb & 0xFF00U) | (rgb >> 16 & 0xFFU);
  }
  return 0xFF000000U | rgb;
}

}  // namespace

ColourTable MakeColourTable(std::uint8_t background, PixelOrder order) {
  ColourTable table{};
  for (std::size_t n = 0; n < table.size(); ++n) {
    table[n] = Pixel(ShownColour(static_cast<std::uint8_t>(n), background), order);
  }
  return table;
}

void ConvertPicture(const Picture& picture, bool cursorOn, PixelOrder order,
                    std::span<std::uint32_t> out) {
  const ColourTable table = MakeColourTable(picture.background, order);
  const std::size_t count = std::min<std::size_t>(
      out.size(), static_cast<std::size_t>(kScreenWidth) * static_cast<std::size_t>(kScreenHeight));
  const std::uint8_t* src = picture.pixels;
  // The mask keeps the index inside the table whatever the byte holds.
  for (std::size_t i = 0; i < count; ++i) out[i] = table[src[i] & 15U];
  if (cursorOn && picture.cursorShown) {
    DrawTextCursor(picture.cursorRow, picture.cursorColumn,
                   Pixel(kPalette[CursorColourNumber(picture.screen)], order), out);
  }
}

void DrawTextCursor(int row, int column, std::uint32_t pixel, std::span<std::uint32_t> out) {
  if (row < 1 || row > kTextRows || column < 1 || column > kTextColumns) return;
  const int x0 = (column - 1) * 8;
  // Row 25 gives y = 198 and 199, the picture's last two rows.
  for (int y = (row - 1) * 8 + 6; y < row * 8; ++y) {
    const std::size_t start =
        static_cast<std::size_t>(y) * kScreenWidth + static_cast<std::size_t>(x0);
    // A shorter buffer gets no partial cursor row.
    if (start + 8 > out.size()) return;
    std::fill_n(out.begin() + static_cast<std::ptrdiff_t>(start), 8, pixel);
  }
}

}  // namespace fd
