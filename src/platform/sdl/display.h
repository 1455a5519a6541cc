// How the 640 x 200 picture becomes the window's image: colour numbers to ARGB through the
// palette (with colour 0 showing as the picture's background), the line reader's cursor
// drawn over the result, and where in the window the 4:3 image goes. Nothing here touches
// SDL, so the tests can check every pixel.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "platform/platform.h"

namespace fd {

// 0xAARRGGBB for each colour number, colour 0 already replaced by the background.
using ColourTable = std::array<std::uint32_t, 16>;

[[nodiscard]] ColourTable MakeColourTable(std::uint8_t background);

// Converts the picture's kScreenWidth x kScreenHeight colour numbers into `out` (the same
// size, row by row).
void ConvertPicture(const Picture& picture, std::span<std::uint32_t> out);

// The text cursor as the PC drew it: the two bottom pixel rows of the 8 x 8 cell at
// (row, column), counted from 1, in `argb`.
void DrawTextCursor(int row, int column, std::uint32_t argb, std::span<std::uint32_t> out);

// The colour of the cursor: light grey on the text screen, white on the graphics screen,
// the colours text has there at the start.
[[nodiscard]] std::uint32_t CursorColour(ScreenKind screen);

// Where the image goes in an output of outWidth x outHeight pixels, and the whole-number
// factors of the sharp prescale: the picture is first enlarged by scaleX x scaleY with
// nearest-neighbour sampling to at least the destination's size, then smoothly scaled
// down to the destination rectangle. The
// rectangle is the largest 4:3 one that fits, centred; the rest stays black.
struct DisplayLayout {
  int x = 0;  // destination rectangle, output pixels
  int y = 0;
  int width = 0;
  int height = 0;
  int scaleX = 1;  // prescale factors, at least 1
  int scaleY = 1;
};

// maxTexture: the largest texture side the renderer takes, pixels.
[[nodiscard]] DisplayLayout ComputeLayout(int outWidth, int outHeight, int maxTexture);

}  // namespace fd
