#include "platform/sdl/display.h"

#include <algorithm>

namespace fd {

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

std::optional<TextCell> TextCellAt(const DisplayLayout& layout, int x, int y) {
  if (layout.width <= 0 || layout.height <= 0) return std::nullopt;
  const int across = x - layout.x;
  const int down = y - layout.y;
  if (across < 0 || down < 0 || across >= layout.width || down >= layout.height) {
    return std::nullopt;
  }
  return TextCell{down * kTextRows / layout.height + 1, across * kTextColumns / layout.width + 1};
}

}  // namespace fd
