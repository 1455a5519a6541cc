/*
 * Paints the icon in two passes over one row-major pixel buffer, where later shapes overwrite
 * earlier ones: first the scene, then the crosshair on top.
 */
#include "platform/sdl/icon.h"

#include <cstddef>
#include <cstdlib>

#include "platform/palette.h"

namespace fd {

namespace {
constexpr std::uint32_t Opaque(int colour) {
  return 0xFF000000U | kPalette[static_cast<std::size_t>(colour)];
}
}  // namespace

std::vector<std::uint32_t> DrawIcon() {
  constexpr int n = kIconSize;
  std::vector<std::uint32_t> px(static_cast<std::size_t>(n * n));
  auto at = [&px](int x, int y) -> std::uint32_t& {
    return px[static_cast<std::size_t>(y) * n + static_cast<std::size_t>(x)];
  };
  constexpr int kHorizon = 44;  // first row of the ground
  constexpr int kCrownX = 30;   // centre of the crown
  constexpr int kCrownY = 22;
  constexpr int kCrownR = 16;
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x) {
      std::uint32_t c = Opaque(y < kHorizon ? 1 : 2);               // sky, ground
      // The crown is tested after the trunk and covers its top: at x = 30 the crown reaches y = 22
      // + 16 = 38, so the trunk shows from 39.
      if (x >= 26 && x <= 34 && y >= 24 && y <= 54) c = Opaque(6);  // trunk
      const int dx = x - kCrownX;
      const int dy = y - kCrownY;
      if (dx * dx + dy * dy <= kCrownR * kCrownR) c = Opaque(10);  // crown
      at(x, y) = c;
    }
  }
  // The crosshair: a ring and four ticks, centred on the crown.
  constexpr int kRing = 9;
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x) {
      const int dx = x - kCrownX;
      const int dy = y - kCrownY;
      const int d2 = dx * dx + dy * dy;
      // The + 1 admits offsets such as (9, 1), where d2 is 82; without it the ring would end in a
      // single pixel on each side.
      const bool ring = d2 >= (kRing - 1) * (kRing - 1) && d2 <= kRing * kRing + 1;
      // Starting 4 pixels out leaves the centre open.
      const bool tick = (dx == 0 && std::abs(dy) >= 4 && std::abs(dy) <= 13) ||
                        (dy == 0 && std::abs(dx) >= 4 && std::abs(dx) <= 13);
      if (ring || tick) at(x, y) = Opaque(15);
    }
  }
  return px;
}

}  // namespace fd
