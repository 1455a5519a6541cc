#include "platform/shown_pixels.h"

#include <algorithm>
#include <cstddef>

namespace fd {

namespace {

constexpr std::size_t kPixels = static_cast<std::size_t>(kScreenWidth) * kScreenHeight;

// Where tile t's pixels start.
std::size_t TileStart(int t) {
  const int y = t / kTilesPerRow;
  const int x = (t % kTilesPerRow) * kTileWidth;
  return static_cast<std::size_t>(y) * kScreenWidth + static_cast<std::size_t>(x);
}

}  // namespace

ShownPixels::ShownPixels() : pixels_(kPixels, 0) {}

bool ShownPixels::Update(const Picture& picture) {
  if (picture.pixels == nullptr) return false;
  const bool byTiles = taken_ && picture.tileVersions != nullptr && picture.source != 0 &&
                       picture.source == source_ && picture.version >= version_;
  bool changed = false;
  if (byTiles) {
    // After a sleep all of this is out of the cache: the row marks spare reading the tile
    // marks of the rows nothing touched.
    for (int y = 0; y < kScreenHeight; ++y) {
      if (picture.rowVersions != nullptr && picture.rowVersions[y] <= version_) continue;
      for (int t = y * kTilesPerRow; t < (y + 1) * kTilesPerRow; ++t) {
        if (picture.tileVersions[t] <= version_) continue;
        const std::uint8_t* from = picture.pixels + TileStart(t);
        std::uint8_t* to = pixels_.data() + TileStart(t);
        if (!std::equal(from, from + kTileWidth, to)) {
          std::copy_n(from, kTileWidth, to);
          changed = true;
        }
      }
    }
  } else {
    changed = !taken_ || !std::equal(pixels_.begin(), pixels_.end(), picture.pixels);
    if (changed) std::copy_n(picture.pixels, kPixels, pixels_.data());
  }
  taken_ = true;
  source_ = picture.source;
  version_ = picture.version;
  return changed;
}

}  // namespace fd
