#include "console/random.h"

#include <gtest/gtest.h>

#include <set>

namespace fd::test {
namespace {

TEST(RandomTest, FirstStepFromTheStartSeed) {
  Random random;
  const float u = random.NextUniform();
  EXPECT_EQ(random.seed(), 0xB49EC3U);
  EXPECT_FLOAT_EQ(u, 0.7055475F);
  EXPECT_EQ(u, static_cast<float>(0xB49EC3) / 16777216.0F);
}

TEST(RandomTest, DrawAtClockHundredPointFive) {
  Random random;
  EXPECT_EQ(random.RandomDraw(640, 100.5F), 177);
  EXPECT_EQ(random.seed(), 0x4693C3U);

  Random again;
  again.Reseed(100.5);
  EXPECT_EQ(again.seed(), 0x605900U);  // w = 0x6059, low byte kept from the start seed
  EXPECT_FLOAT_EQ(again.NextUniform(), 0.27569216F);
}

TEST(RandomTest, ReseedKeepsTheLowByte) {
  Random random;
  random.setSeed(0x1234AB);
  random.Reseed(100.5);
  EXPECT_EQ(random.seed(), 0x6059ABU);
}

TEST(RandomTest, WithinOneTickOnlyTheLowByteMovesWithPeriod256) {
  Random random;
  std::set<std::uint32_t> lows;
  std::uint32_t expected = random.seed() & 0xFF;
  for (int i = 0; i < 256; ++i) {
    random.ReseededUniform(43200.0F);
    expected = (expected * 253 + 195) % 256;
    ASSERT_EQ(random.seed() & 0xFF, expected) << "draw " << i;
    lows.insert(random.seed() & 0xFF);
  }
  EXPECT_EQ(lows.size(), 256U);            // every low byte once ...
  EXPECT_EQ(random.seed() & 0xFF, 0x00U);  // ... and back to the start's
}

TEST(RandomTest, DrawsStayInRangeAtTheTopSeed) {
  // The largest seed times a bound must not round up to the bound itself.
  for (int n : {1, 5, 10, 25, 640}) {
    for (std::uint32_t low = 0; low < 256; ++low) {
      Random random;
      random.setSeed(low);
      for (float t : {0.0F, 100.5F, 43200.0F, 86399.99F}) {
        const int draw = random.RandomDraw(n, t);
        ASSERT_GE(draw, 1);
        ASSERT_LE(draw, n);
      }
    }
  }
}

}  // namespace
}  // namespace fd::test
