#include "platform/sdl/icon.h"

#include <gtest/gtest.h>

#include <cstddef>

namespace fd::test {
namespace {

TEST(Icon, DrawsSkyGroundTreeAndCrosshair) {
  const std::vector<std::uint32_t> icon = DrawIcon();
  ASSERT_EQ(icon.size(), static_cast<std::size_t>(kIconSize * kIconSize));
  auto at = [&icon](int x, int y) {
    return icon[static_cast<std::size_t>(y) * kIconSize + static_cast<std::size_t>(x)];
  };
  constexpr std::uint32_t kSky = 0xFF0000AA;
  constexpr std::uint32_t kGround = 0xFF00AA00;
  constexpr std::uint32_t kTrunk = 0xFFAA5500;
  constexpr std::uint32_t kCrown = 0xFF55FF55;
  constexpr std::uint32_t kWhite = 0xFFFFFFFF;
  EXPECT_EQ(at(2, 2), kSky);
  EXPECT_EQ(at(60, 43), kSky);
  EXPECT_EQ(at(60, 44), kGround);
  EXPECT_EQ(at(2, 63), kGround);
  EXPECT_EQ(at(30, 50), kTrunk);
  EXPECT_EQ(at(25, 50), kGround);
  EXPECT_EQ(at(35, 50), kGround);
  EXPECT_EQ(at(30, 22), kCrown);      // the crosshair's centre is open
  EXPECT_EQ(at(30 + 9, 22), kWhite);  // the ring
  EXPECT_EQ(at(30, 22 - 9), kWhite);
  EXPECT_EQ(at(30 + 12, 22), kWhite);                      // a tick beyond the ring
  EXPECT_EQ(at(30 + 15, 22), kCrown);                      // past the tick, still the crown
  EXPECT_EQ(at(30 + 5, 22 + 5), kCrown);                   // between ring and ticks
  for (std::uint32_t p : icon) ASSERT_EQ(p >> 24, 0xFFU);  // fully opaque
}

}  // namespace
}  // namespace fd::test
