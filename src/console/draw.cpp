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

// A horizontal run from x1 to x2 (x1 <= x2) on row y, clipped.
void Span(Screen& screen, int x1, int x2, int y, std::uint8_t colour) {
  if (y < 0 || y >= kH || x2 < 0 || x1 >= kW) return;
  x1 = std::max(x1, 0);
  x2 = std::min(x2, kW - 1);
  std::memset(screen.Row(y) + x1, colour, static_cast<std::size_t>(x2 - x1 + 1));
}

void Plot(Screen& screen, int x, int y, std::uint8_t colour) {
  if (x >= 0 && y >= 0 && x < kW && y < kH) screen.Row(y)[x] = colour;
}

}  // namespace

void SetPixel(Screen& screen, int x, int y, int colour) {
  Plot(screen, x, y, Colour(colour));
  screen.Touch();
}

void DrawLine(Screen& screen, int x1, int y1, int x2, int y2, int colour) {
  const std::uint8_t c = Colour(colour);
  if (y1 == y2) {
    Span(screen, std::min(x1, x2), std::max(x1, x2), y1, c);
  } else if (x1 == x2) {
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
  screen.Touch();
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
  for (int y = top; y <= bottom; ++y) Span(screen, left, right, y, c);
  screen.Touch();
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
    screen.Touch();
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
  screen.Touch();
}

void FloodFill(Screen& screen, int x, int y, int paint, int border) {
  const std::uint8_t fill = Colour(paint);
  const std::uint8_t edge = Colour(border);
  if (x < 0 || y < 0 || x >= kW || y >= kH || screen.Row(y)[x] == edge) return;

  // Scanline fill with an explicit stack of seeds. The visited map keeps it finite when
  // the paint colour differs from the border colour.
  std::vector<bool> visited(static_cast<std::size_t>(kW * kH), false);
  auto open = [&](int px, int py) {
    return screen.Row(py)[px] != edge && !visited[static_cast<std::size_t>(py * kW + px)];
  };
  std::vector<std::pair<int, int>> seeds;
  seeds.emplace_back(x, y);
  while (!seeds.empty()) {
    auto [sx, sy] = seeds.back();
    seeds.pop_back();
    if (!open(sx, sy)) continue;
    int left = sx;
    while (left > 0 && open(left - 1, sy)) --left;
    int right = sx;
    while (right < kW - 1 && open(right + 1, sy)) ++right;
    std::uint8_t* row = screen.Row(sy);
    for (int i = left; i <= right; ++i) {
      row[i] = fill;
      visited[static_cast<std::size_t>(sy * kW + i)] = true;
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
  screen.Touch();
}

}  // namespace fd
