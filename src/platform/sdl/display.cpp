#include "platform/sdl/display.h"

#include <algorithm>
#include <cstddef>

#include "platform/palette.h"

namespace fd {

ColourTable MakeColourTable(std::uint8_t background) {
  ColourTable table{};
  for (std::size_t n = 0; n < table.size(); ++n) {
    table[n] = 0xFF000000U | ShownColour(static_cast<std::uint8_t>(n), background);
  }
  return table;
}

void ConvertPicture(const Picture& picture, std::span<std::uint32_t> out) {
  const ColourTable table = MakeColourTable(picture.background);
  const std::size_t count = std::min<std::size_t>(
      out.size(), static_cast<std::size_t>(kScreenWidth) * static_cast<std::size_t>(kScreenHeight));
  const std::uint8_t* src = picture.pixels;
  for (std::size_t i = 0; i < count; ++i) out[i] = table[src[i] & 15U];
}

void DrawTextCursor(int row, int column, std::uint32_t argb, std::span<std::uint32_t> out) {
  if (row < 1 || row > kTextRows || column < 1 || column > kTextColumns) return;
  const int x0 = (column - 1) * 8;
  for (int y = (row - 1) * 8 + 6; y < row * 8; ++y) {
    const std::size_t start =
        static_cast<std::size_t>(y) * kScreenWidth + static_cast<std::size_t>(x0);
    if (start + 8 > out.size()) return;
    std::fill_n(out.begin() + static_cast<std::ptrdiff_t>(start), 8, argb);
  }
}

std::uint32_t CursorColour(ScreenKind screen) {
  return 0xFF000000U | kPalette[screen == ScreenKind::kText ? 7 : 15];
}

DisplayLayout ComputeLayout(int outWidth, int outHeight, int maxTexture) {
  DisplayLayout l;
  outWidth = std::max(outWidth, 1);
  outHeight = std::max(outHeight, 1);
  // The largest 4:3 rectangle that fits, centred.
  if (static_cast<long long>(outWidth) * 3 >= static_cast<long long>(outHeight) * 4) {
    l.height = outHeight;
    l.width = std::max(1, (outHeight * 4 + 1) / 3);
  } else {
    l.width = outWidth;
    l.height = std::max(1, (outWidth * 3 + 2) / 4);
  }
  l.width = std::min(l.width, outWidth);
  l.height = std::min(l.height, outHeight);
  l.x = (outWidth - l.width) / 2;
  l.y = (outHeight - l.height) / 2;
  // The prescale is the smallest whole factor that reaches the destination size, so the
  // smooth step only shrinks, by less than 2, and blends at most one output pixel at each
  // edge between enlarged pixels.
  const int maxSide = std::max(maxTexture, kScreenWidth);
  l.scaleX = std::clamp((l.width + kScreenWidth - 1) / kScreenWidth, 1,
                        std::max(1, maxSide / kScreenWidth));
  l.scaleY = std::clamp((l.height + kScreenHeight - 1) / kScreenHeight, 1,
                        std::max(1, maxSide / kScreenHeight));
  return l;
}

}  // namespace fd
