// How the 640 x 200 picture of colour numbers becomes an image of 32-bit pixels: each
// number through the palette (with colour 0 showing as the picture's background), and the
// line reader's blinking cursor drawn over the result. The word layout is the caller's,
// since a window's texture and a page's canvas want their bytes in different orders. Plain
// C++ with no library, so every platform shares it and the tests check every pixel.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "platform/platform.h"

namespace fd {

// How one pixel's colour sits in its 32-bit word. Both are fully opaque.
enum class PixelOrder : std::uint8_t {
  kArgb,  // 0xAARRGGBB, as SDL's ARGB8888 textures take it
  kAbgr,  // 0xAABBGGRR: bytes R, G, B, A in memory on a little-endian machine (a canvas)
};

// Each colour number's pixel, colour 0 already replaced by the background.
using ColourTable = std::array<std::uint32_t, 16>;

[[nodiscard]] ColourTable MakeColourTable(std::uint8_t background, PixelOrder order);

// The cursor's on or off time: the PC's blinked once every 16 display frames.
inline constexpr Micros kCursorBlinkHalf = 133'500;  // microseconds

// Whether the blinking cursor is lit at `now` on the monotonic clock.
[[nodiscard]] constexpr bool CursorBlinkOn(Micros now) {
  return (now / kCursorBlinkHalf) % 2 == 0;
}

// When the cursor next changes after `now`, microseconds.
[[nodiscard]] constexpr Micros NextCursorBlink(Micros now) {
  return (now / kCursorBlinkHalf + 1) * kCursorBlinkHalf;
}

// Converts the picture's kScreenWidth x kScreenHeight colour numbers into `out` (the same
// size, row by row), and draws the cursor over them when the picture shows one and
// `cursorOn` says it is lit.
void ConvertPicture(const Picture& picture, bool cursorOn, PixelOrder order,
                    std::span<std::uint32_t> out);

// The text cursor as the PC drew it: the two bottom pixel rows of the 8 x 8 cell at
// (row, column), counted from 1, in `pixel`. Cells off the screen draw nothing.
void DrawTextCursor(int row, int column, std::uint32_t pixel, std::span<std::uint32_t> out);

// The colour number of the cursor: light grey on the text screen, white on the graphics
// screen, the colours text has there at the start.
[[nodiscard]] constexpr std::uint8_t CursorColourNumber(ScreenKind screen) {
  return screen == ScreenKind::kText ? 7 : 15;
}

}  // namespace fd
