/*
 * Holds the table of level limits and the generator behind the computer opponent's random draws.
 */
#include "bot/levels.h"

#include <algorithm>

namespace fd {

namespace {
constexpr Level kLevels[] = {
    {1, 600'000, 1'000'000 / 3, 300'000, 25},
    {2, 520'000, 140'000, 80'000, 10},
    {3, 200'000, 1'000'000 / 7, 50'000, 3},
};
}  // namespace

const Level& LevelOf(int number) {
  // Rows stand in level order, so the clamped number less the lowest level is the index: 7 becomes
  // 3, then row 2.
  return kLevels[std::clamp(number, kLowestLevel, kHighestLevel) - kLowestLevel];
}

std::uint64_t BotRandom::Next() {
  std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30U)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27U)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31U);
}

std::int64_t BotRandom::Below(std::int64_t bound) {
  if (bound <= 0) return 0;
  return static_cast<std::int64_t>(Next() % static_cast<std::uint64_t>(bound));
}

}  // namespace fd
