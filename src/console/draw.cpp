#include "console/draw.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <utility>
#include <vector>

namespace fd {

namespace {

constexpr int kW = Screen::kWidth;
constexpr int kH = Screen::kHeight;

std::uint8_t Colour(int colour) {
  return static_cast<std::uint8_t>(colour & 15);
}

// Sets n bytes (at least 1) from p to colour with word stores, the last one overlapping
// the one before. Not memset: with a run known to be at most one row long, GCC expands
// memset inline as `rep stos`, whose start-up cost on some processors is several times
// that of writing a whole row this way.
void FillRun(std::uint8_t* p, std::size_t n, std::uint8_t colour) {
  const std::uint64_t word = 0x0101010101010101ULL * colour;
  if (n >= 16) {
    std::uint8_t* const last = p + n - 16;
    for (; p < last; p += 16) {
      std::memcpy(p, &word, 8);
      std::memcpy(p + 8, &word, 8);
    }
    std::memcpy(last, &word, 8);
    std::memcpy(last + 8, &word, 8);
  } else if (n >= 8) {
    std::memcpy(p, &word, 8);
    std::memcpy(p + n - 8, &word, 8);
  } else if (n >= 4) {
    const auto half = static_cast<std::uint32_t>(word);
    std::memcpy(p, &half, 4);
    std::memcpy(p + n - 4, &half, 4);
  } else {
    p[0] = colour;
    p[n / 2] = colour;
    p[n - 1] = colour;
  }
}

// A horizontal run from x1 to x2 (x1 <= x2) on row y, clipped, and its tiles marked.
void Span(Screen& screen, int x1, int x2, int y, std::uint8_t colour) {
  if (y < 0 || y >= kH || x2 < 0 || x1 >= kW) return;
  x1 = std::max(x1, 0);
  x2 = std::min(x2, kW - 1);
  FillRun(screen.Row(y) + x1, static_cast<std::size_t>(x2 - x1 + 1), colour);
  screen.TouchRun(x1, x2, y);
}

void Plot(Screen& screen, int x, int y, std::uint8_t colour) {
  if (x >= 0 && y >= 0 && x < kW && y < kH) screen.Row(y)[x] = colour;
}

}  // namespace

void SetPixel(Screen& screen, int x, int y, int colour) {
  Plot(screen, x, y, Colour(colour));
  screen.TouchArea(x, y, x, y);
}

void DrawLine(Screen& screen, int x1, int y1, int x2, int y2, int colour) {
  const std::uint8_t c = Colour(colour);
  if (y1 == y2) {
    Span(screen, std::min(x1, x2), std::max(x1, x2), y1, c);
    return;
  }
  if (x1 == x2) {
    if (x1 >= 0 && x1 < kW) {
      const int top = std::max(std::min(y1, y2), 0);
      const int bottom = std::min(std::max(y1, y2), kH - 1);
      for (int y = top; y <= bottom; ++y) screen.Row(y)[x1] = c;
    }
  } else {
    // Bresenham over the whole line; pixels off the screen are skipped.
    const int dx = std::abs(x2 - x1);
    const int dy = -std::abs(y2 - y1);
    const int sx = x1 < x2 ? 1 : -1;
    const int sy = y1 < y2 ? 1 : -1;
    int err = dx + dy;
    int x = x1;
    int y = y1;
    for (;;) {
      Plot(screen, x, y, c);
      if (x == x2 && y == y2) break;
      const int e2 = 2 * err;
      if (e2 >= dy) {
        err += dy;
        x += sx;
      }
      if (e2 <= dx) {
        err += dx;
        y += sy;
      }
    }
  }
  screen.TouchArea(x1, y1, x2, y2);
}

void DrawBox(Screen& screen, int x1, int y1, int x2, int y2, int colour) {
  DrawLine(screen, x1, y1, x2, y1, colour);
  DrawLine(screen, x1, y2, x2, y2, colour);
  DrawLine(screen, x1, y1, x1, y2, colour);
  DrawLine(screen, x2, y1, x2, y2, colour);
}

void FillBox(Screen& screen, int x1, int y1, int x2, int y2, int colour) {
  const std::uint8_t c = Colour(colour);
  const int left = std::min(x1, x2);
  const int right = std::max(x1, x2);
  const int top = std::max(std::min(y1, y2), 0);
  const int bottom = std::min(std::max(y1, y2), kH - 1);
  const int x1c = std::max(left, 0);
  const int x2c = std::min(right, kW - 1);
  if (x1c <= x2c && top <= bottom) {
    if (x1c == 0 && x2c == kW - 1) {
      // Whole rows lie next to each other: one fill for the lot.
      std::memset(screen.Row(top), c, static_cast<std::size_t>((bottom - top + 1) * kW));
    } else {
      const auto width = static_cast<std::size_t>(x2c - x1c + 1);
      for (int y = top; y <= bottom; ++y) FillRun(screen.Row(y) + x1c, width, c);
    }
  }
  screen.TouchArea(left, top, right, bottom);
}

int CircleVerticalRadius(int r) {
  return (r * 107 + 128) / 256;
}

void DrawCircle(Screen& screen, int cx, int cy, int r, int colour) {
  if (r < 0) return;
  const std::uint8_t c = Colour(colour);
  const std::int64_t rx = r;
  const std::int64_t ry = CircleVerticalRadius(r);
  auto plot4 = [&](std::int64_t x, std::int64_t y) {
    const int px = static_cast<int>(x);
    const int py = static_cast<int>(y);
    Plot(screen, cx + px, cy + py, c);
    Plot(screen, cx - px, cy + py, c);
    Plot(screen, cx + px, cy - py, c);
    Plot(screen, cx - px, cy - py, c);
  };
  if (ry == 0) {
    Span(screen, cx - r, cx + r, cy, c);
    return;
  }
  // Midpoint ellipse, decision values scaled by 4 to stay in integers. The outline is
  // 8-connected, so a flood fill from inside cannot leak through it.
  const std::int64_t rx2 = rx * rx;
  const std::int64_t ry2 = ry * ry;
  std::int64_t x = 0;
  std::int64_t y = ry;
  std::int64_t px = 0;
  std::int64_t py = 2 * rx2 * y;
  std::int64_t p = 4 * ry2 - 4 * rx2 * ry + rx2;
  while (px < py) {
    plot4(x, y);
    ++x;
    px += 2 * ry2;
    if (p < 0) {
      p += 4 * (ry2 + px);
    } else {
      --y;
      py -= 2 * rx2;
      p += 4 * (ry2 + px - py);
    }
  }
  p = ry2 * (2 * x + 1) * (2 * x + 1) + 4 * rx2 * (y - 1) * (y - 1) - 4 * rx2 * ry2;
  while (y >= 0) {
    plot4(x, y);
    --y;
    py -= 2 * rx2;
    if (p > 0) {
      p += 4 * (rx2 - py);
    } else {
      ++x;
      px += 2 * ry2;
      p += 4 * (rx2 - py + px);
    }
  }
  // The outline reaches x from 0 to at most rx either side, and y from 0 to ry.
  screen.TouchArea(cx - r, cy - static_cast<int>(ry), cx + r, cy + static_cast<int>(ry));
}

void FloodFill(Screen& screen, int x, int y, int paint, int border) {
  const std::uint8_t fill = Colour(paint);
  const std::uint8_t edge = Colour(border);
  if (x < 0 || y < 0 || x >= kW || y >= kH || screen.Row(y)[x] == edge) return;

  // Scanline fill with an explicit stack of seeds. The visited map keeps it finite when
  // the paint colour differs from the border colour; when they are the same, as the game
  // always has them, a painted pixel is border already and the map is not needed.
  const bool track = fill != edge;
  std::vector<bool> visited(track ? static_cast<std::size_t>(kW * kH) : 0U, false);
  auto open = [&](int px, int py) {
    return screen.Row(py)[px] != edge &&
           (!track || !visited[static_cast<std::size_t>(py * kW + px)]);
  };
  std::vector<std::pair<int, int>> seeds;
  seeds.emplace_back(x, y);
  int minX = x;  // where the paint went
  int maxX = x;
  int minY = y;
  int maxY = y;
  while (!seeds.empty()) {
    auto [sx, sy] = seeds.back();
    seeds.pop_back();
    if (!open(sx, sy)) continue;
    int left = sx;
    while (left > 0 && open(left - 1, sy)) --left;
    int right = sx;
    while (right < kW - 1 && open(right + 1, sy)) ++right;
    std::uint8_t* row = screen.Row(sy);
    minX = std::min(minX, left);
    maxX = std::max(maxX, right);
    minY = std::min(minY, sy);
    maxY = std::max(maxY, sy);
    for (int i = left; i <= right; ++i) {
      row[i] = fill;
      if (track) visited[static_cast<std::size_t>(sy * kW + i)] = true;
    }
    for (int ny : {sy - 1, sy + 1}) {
      if (ny < 0 || ny >= kH) continue;
      bool inRun = false;
      for (int i = left; i <= right; ++i) {
        const bool o = open(i, ny);
        if (o && !inRun) seeds.emplace_back(i, ny);
        inRun = o;
      }
    }
  }
  screen.TouchArea(minX, minY, maxX, maxY);
}

}  // namespace fd
