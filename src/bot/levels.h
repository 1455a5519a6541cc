// How good the computer opponent is, set by human limits rather than by what it may know:
// how long it takes to react to something new on the screen, how fast it can press keys,
// how long it hesitates, before a key and before stepping into the next cell, how often it
// slips with the crosshair, and whether it keeps pressing through a reload as a practised
// player does. Level 1 is a beginner, 5 the best (default 3).
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace fd {

struct Level {
  int number = 2;
  Micros reaction = 0;     // from a change on the screen to the first key it can cause
  Micros keyInterval = 0;  // shortest time between two keys (the key-rate cap)
  Micros hesitation = 0;   // the longest extra pause before a key, drawn anew each time
  int slipPercent = 0;     // chance, while aiming, of firing before the crosshair is on the zone
  Micros stepPause = 0;    // the longest pause before a step across the map, drawn each time
  // In a close fight, presses the trigger again straight after a reload, at its key rate,
  // instead of waiting to see the full magazine: it knows the reload has filled it, and each
  // of its keys ends one of the reload's lost frames sooner.
  bool keysThroughReload = false;
};

inline constexpr int kLowestLevel = 1;
inline constexpr int kHighestLevel = 5;
inline constexpr int kDefaultLevel = 3;

// The level's limits; numbers outside 1..5 are clamped.
[[nodiscard]] const Level& LevelOf(int number);

// A small deterministic generator (splitmix64): the same seed gives the same draws on
// every machine, so a run can be repeated byte for byte.
class BotRandom {
 public:
  explicit BotRandom(std::uint64_t seed = 0) : state_(seed) {}
  std::uint64_t Next();
  // A whole number in 0..bound-1; 0 when bound is not positive.
  std::int64_t Below(std::int64_t bound);
  // True with the given chance in percent.
  bool Percent(int percent) { return Below(100) < percent; }

 private:
  std::uint64_t state_;
};

}  // namespace fd
