#include "bot/levels.h"

#include <algorithm>

namespace fd {

namespace {
// Each level: reaction, shortest time between keys, the longest pause before a key (and
// added to a reaction), slips in 100, the longest pause before a step (microseconds), and
// whether it keys through a reload.
constexpr Level kLevels[] = {
    {1, 560'000, 300'000, 250'000, 20, 650'000, false},
    {2, 390'000, 200'000, 90'000, 11, 650'000, false},
    {3, 390'000, 160'000, 90'000, 9, 760'000, true},
    {4, 410'000, 138'000, 80'000, 7, 700'000, true},
    {5, 230'000, 118'000, 60'000, 4, 350'000, true},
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
