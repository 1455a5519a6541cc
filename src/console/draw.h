// Lines, boxes, ellipses, flood fill and single pixels on a Screen. Coordinates are pixels,
// signed 16-bit, and may lie off the screen: only on-screen pixels are drawn. Every call
// takes its colour (0..15) explicitly and replaces the pixels it covers.
#pragma once

#include <cstdint>

#include "console/screen.h"

namespace fd {

// A solid line from (x1, y1) to (x2, y2), both ends included.
void DrawLine(Screen& screen, int x1, int y1, int x2, int y2, int colour);
// The outline of the rectangle with these opposite corners, in any order, edges included.
void DrawBox(Screen& screen, int x1, int y1, int x2, int y2, int colour);
// Every pixel of that rectangle.
void FillBox(Screen& screen, int x1, int y1, int x2, int y2, int colour);
// An ellipse outline centred on (x, y), horizontal radius r, vertical radius r x 107 / 256
// rounded to the nearest pixel, so that it looks round at 4:3.
void DrawCircle(Screen& screen, int x, int y, int r, int colour);
// The vertical radius DrawCircle uses for horizontal radius r.
[[nodiscard]] int CircleVerticalRadius(int r);
// Paints the pixels reached from (x, y) by horizontal and vertical steps without crossing
// the border colour. Nothing if (x, y) is off the screen or has the border colour.
void FloodFill(Screen& screen, int x, int y, int paint, int border);
inline void FloodFill(Screen& screen, int x, int y, int paint) {
  FloodFill(screen, x, y, paint, paint);
}
void SetPixel(Screen& screen, int x, int y, int colour);

}  // namespace fd
