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

bool ShownPixels::ByTiles(const Picture& picture) const {
  return taken_ && picture.tileVersions != nullptr && picture.source != 0 &&
         picture.source == source_ && picture.version >= version_;
}

bool ShownPixels::Same(const Picture& picture) const {
  if (!taken_ || picture.pixels == nullptr) return false;
  if (!ByTiles(picture)) return std::equal(pixels_.begin(), pixels_.end(), picture.pixels);
  for (int t = 0; t < kTiles; ++t) {
    if (picture.tileVersions[t] <= version_) continue;
    const std::size_t at = TileStart(t);
    if (!std::equal(picture.pixels + at, picture.pixels + at + kTileWidth, pixels_.data() + at)) {
      return false;
    }
  }
  return true;
}

void ShownPixels::Take(const Picture& picture) {
  if (picture.pixels == nullptr) return;
  if (ByTiles(picture)) {
    for (int t = 0; t < kTiles; ++t) {
      if (picture.tileVersions[t] <= version_) continue;
      const std::size_t at = TileStart(t);
      std::copy_n(picture.pixels + at, kTileWidth, pixels_.data() + at);
    }
  } else {
    std::copy_n(picture.pixels, kPixels, pixels_.data());
  }
  taken_ = true;
  source_ = picture.source;
  version_ = picture.version;
}

}  // namespace fd
