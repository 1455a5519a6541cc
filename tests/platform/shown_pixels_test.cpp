/*
 * Checks when ShownPixels reports that a picture differs from the last one it was given. Drawn
 * plays the screen: it owns the pixels and the version counters, and hands out a Picture that
 * points at them. Update both answers and takes the picture in, so each test calls it once to set
 * the base, changes the Drawn, and calls it again. Some changes go through Put, which moves the
 * versions; others write the pixels directly, so that only a comparison of the whole picture can
 * find them.
 */
#include "platform/shown_pixels.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace fd::test {
namespace {

// A picture drawn by hand: its pixels and the version of each tile and row.
struct Drawn {
  std::vector<std::uint8_t> pixels =
      std::vector<std::uint8_t>(static_cast<std::size_t>(kScreenWidth) * kScreenHeight, 0);
  std::vector<std::uint64_t> tiles = std::vector<std::uint64_t>(kTiles, 1);
  std::vector<std::uint64_t> rows = std::vector<std::uint64_t>(kScreenHeight, 1);
  // Which screen the picture comes from; versions can be compared only between pictures of one
  // source.
  std::uint64_t source = 7;
  std::uint64_t version = 1;
  bool keepsTiles = true;
  bool keepsRows = true;

  // Writes a pixel and marks its tile, as a screen does.
  void Put(int x, int y, std::uint8_t colour) {
    pixels[static_cast<std::size_t>(y) * kScreenWidth + static_cast<std::size_t>(x)] = colour;
    // A tile is one pixel row high, so y is not divided: pixel (100, 50) marks tile 50 *
    // kTilesPerRow + 100 / kTileWidth. Tile, row and picture get the same new version.
    tiles[static_cast<std::size_t>(y * kTilesPerRow + x / kTileWidth)] = ++version;
    rows[static_cast<std::size_t>(y)] = version;
  }
  [[nodiscard]] Picture picture() const {
    Picture p;
    p.pixels = pixels.data();
    p.version = version;
    p.source = source;
    p.tileVersions = keepsTiles ? tiles.data() : nullptr;
    // Row versions are given only along with tile versions.
    p.rowVersions = keepsTiles && keepsRows ? rows.data() : nullptr;
    return p;
  }
};

TEST(ShownPixelsTest, TheFirstPictureIsNew) {
  ShownPixels shown;
  const Drawn drawn;
  // New even though its pixels are all 0: there is no earlier picture to equal.
  EXPECT_TRUE(shown.Update(drawn.picture()));
  EXPECT_FALSE(shown.Update(drawn.picture()));
}

TEST(ShownPixelsTest, TellsAChangedPictureFromARepaintedOne) {
  struct Case {
    const char* name;
    void (*change)(Drawn&);
    bool changed;
  };
  // Each change is applied after a picture with colour 3 at (100, 50) and version 2 has been
  // taken.
  const Case kCases[] = {
      {"a pixel painted again in its own colour", [](Drawn& d) { d.Put(100, 50, 3); }, false},
      {"a pixel changed", [](Drawn& d) { d.Put(100, 50, 4); }, true},
      {"the last pixel changed", [](Drawn& d) { d.Put(kScreenWidth - 1, kScreenHeight - 1, 9); },
       true},
      {"only the state changed", [](Drawn& d) { ++d.version; }, false},
      {"a pixel changed, tiles kept but no record of rows",
       [](Drawn& d) {
         d.keepsRows = false;
         d.Put(7, 120, 5);
       },
       true},

      // Without tile versions, or from another screen, the whole picture is compared.
      {"a change with no record of tiles",
       [](Drawn& d) {
         // The direct write leaves the version at 2, so an equal version must not count as an
         // equal picture here.
         d.keepsTiles = false;
         d.pixels[5] = 2;
       },
       true},
      {"another screen with other pixels, its tiles older",
       [](Drawn& d) {
         d.source = 8;
         d.pixels[kScreenWidth * 3] = 6;
       },
       true},
      {"another screen with the same pixels", [](Drawn& d) { d.source = 8; }, false},
      {"the same screen gone back in versions",
       [](Drawn& d) {
         // Lower than the version 2 already taken, so the tile versions cannot tell what changed
         // since.
         d.version = 0;
         d.pixels[kScreenWidth * 9 + 200] = 1;
       },
       true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Drawn drawn;
    drawn.Put(100, 50, 3);
    ShownPixels shown;
    ASSERT_TRUE(shown.Update(drawn.picture()));
    c.change(drawn);
    EXPECT_EQ(shown.Update(drawn.picture()), c.changed);
    // Taken either way: the same picture again is no change.
    EXPECT_FALSE(shown.Update(drawn.picture()));
  }
}

TEST(ShownPixelsTest, PicturesTakenTileByTileKeepTheWholePicture) {
  Drawn drawn;
  ShownPixels shown;
  (void)shown.Update(drawn.picture());
  for (int i = 0; i < 40; ++i) {
    drawn.Put((i * 97) % kScreenWidth, (i * 31) % kScreenHeight, static_cast<std::uint8_t>(i % 16));
    // Up to three pixels gather between updates, so one update may have several changed tiles to
    // take in.
    if (i % 3 == 0) (void)shown.Update(drawn.picture());
  }
  (void)shown.Update(drawn.picture());
  // Compared whole, as from another screen: every tile taken on the way is there.
  drawn.source = 99;
  EXPECT_FALSE(shown.Update(drawn.picture()));
  // One flipped bit with no version moved: the new source number below is what makes the
  // comparison reach it.
  drawn.pixels[kScreenWidth * 150 + 600] ^= 1U;
  drawn.source = 100;
  EXPECT_TRUE(shown.Update(drawn.picture()));
}

}  // namespace
}  // namespace fd::test
