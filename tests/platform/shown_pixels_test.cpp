#include "platform/shown_pixels.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace fd::test {
namespace {

// A picture drawn by hand: its pixels and the version of each tile.
struct Drawn {
  std::vector<std::uint8_t> pixels =
      std::vector<std::uint8_t>(static_cast<std::size_t>(kScreenWidth) * kScreenHeight, 0);
  std::vector<std::uint64_t> tiles = std::vector<std::uint64_t>(kTiles, 1);
  std::uint64_t source = 7;
  std::uint64_t version = 1;
  bool keepsTiles = true;

  // Writes a pixel and marks its tile, as a screen does.
  void Put(int x, int y, std::uint8_t colour) {
    pixels[static_cast<std::size_t>(y) * kScreenWidth + static_cast<std::size_t>(x)] = colour;
    tiles[static_cast<std::size_t>(y * kTilesPerRow + x / kTileWidth)] = ++version;
  }
  [[nodiscard]] Picture picture() const {
    Picture p;
    p.pixels = pixels.data();
    p.version = version;
    p.source = source;
    p.tileVersions = keepsTiles ? tiles.data() : nullptr;
    return p;
  }
};

TEST(ShownPixelsTest, NothingIsTheSameBeforeThePictureIsTaken) {
  const ShownPixels shown;
  const Drawn drawn;
  EXPECT_FALSE(shown.Same(drawn.picture()));
}

TEST(ShownPixelsTest, TellsAChangedPictureFromARepaintedOne) {
  struct Case {
    const char* name;
    void (*change)(Drawn&);
    bool same;
  };
  const Case kCases[] = {
      {"a pixel painted again in its own colour", [](Drawn& d) { d.Put(100, 50, 3); }, true},
      {"a pixel changed", [](Drawn& d) { d.Put(100, 50, 4); }, false},
      {"the last pixel changed", [](Drawn& d) { d.Put(kScreenWidth - 1, kScreenHeight - 1, 9); },
       false},
      {"only the state changed", [](Drawn& d) { ++d.version; }, true},
      // Without tile versions, or from another screen, the whole picture is compared.
      {"a change with no record of tiles",
       [](Drawn& d) {
         d.keepsTiles = false;
         d.pixels[5] = 2;
       },
       false},
      {"another screen with other pixels, its tiles older",
       [](Drawn& d) {
         d.source = 8;
         d.pixels[kScreenWidth * 3] = 6;
       },
       false},
      {"another screen with the same pixels", [](Drawn& d) { d.source = 8; }, true},
      {"the same screen gone back in versions",
       [](Drawn& d) {
         d.version = 0;
         d.pixels[kScreenWidth * 9 + 200] = 1;
       },
       false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Drawn drawn;
    drawn.Put(100, 50, 3);
    ShownPixels shown;
    shown.Take(drawn.picture());
    ASSERT_TRUE(shown.Same(drawn.picture()));
    c.change(drawn);
    EXPECT_EQ(shown.Same(drawn.picture()), c.same);
  }
}

TEST(ShownPixelsTest, PicturesTakenTileByTileKeepTheWholePicture) {
  Drawn drawn;
  ShownPixels shown;
  shown.Take(drawn.picture());
  for (int i = 0; i < 40; ++i) {
    drawn.Put((i * 97) % kScreenWidth, (i * 31) % kScreenHeight, static_cast<std::uint8_t>(i % 16));
    if (i % 3 == 0) shown.Take(drawn.picture());
  }
  shown.Take(drawn.picture());
  // Compared whole, as from another screen: every tile taken on the way is there.
  drawn.source = 99;
  EXPECT_TRUE(shown.Same(drawn.picture()));
  drawn.pixels[kScreenWidth * 150 + 600] ^= 1U;
  EXPECT_FALSE(shown.Same(drawn.picture()));
}

}  // namespace
}  // namespace fd::test
