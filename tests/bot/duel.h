// Whole matches in-process on the headless platform, the way the runner plays them: the
// computer opponents and the frame limit in front of the platform, a scripted person or
// nobody in the other seat, a poll costing 10 microseconds of virtual time. The start
// clock, which seeds every random draw of the match, is the only thing that varies, so a
// match is repeated exactly by its clock. Shared by the match tests and the bench.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "bot/levels.h"
#include "bot/people.h"
#include "platform/platform_wrapper.h"

namespace fd::test {

// Who sits in one seat.
struct Side {
  enum class Kind : std::uint8_t { kIdle, kBot, kPerson };
  Kind kind = Kind::kIdle;
  int level = kDefaultLevel;  // for a bot
  Person person;              // for a person
  static Side Idle() { return {}; }
  static Side Bot(int level) { return {Kind::kBot, level, {}}; }
  static Side Of(Person person) { return {Kind::kPerson, kDefaultLevel, person}; }
};

struct Duel {
  double clock = 43200.0;  // time of day at the start, seconds since midnight
  Side p1, p2;
  std::int64_t maxFrames = 20'000;  // past this the match counts as nobody's
};

struct Outcome {
  int loser = 0;  // 0: nobody fell within the frame limit
  std::int64_t frames = 0;
  int health[2] = {0, 0};  // at the end
};

// The i-th of the start clocks the tests and the bench play, spread over one day.
[[nodiscard]] double StartClock(int i);

// Stands in front of everything the game calls, to watch what it was shown and given.
using Front = std::function<void(Platform& inner, const std::function<void(Platform&)>& run)>;

// Plays one match to its end screen or its frame limit.
[[nodiscard]] Outcome Play(const Duel& duel, const Front& front = {});

// The goals for the computer opponent: in each row the share of matches the person (or,
// for bots of the same level, the top seat) wins against each level, over start clocks in
// both seats.
struct Band {
  double lo, hi;      // shares, inclusive
  bool open = false;  // not reached yet: measured and shown, not held by the tests
};
struct GoalRow {
  const char* name;
  bool botAgainstBot;  // the same level in both seats; counts the top seat's wins
  Person person;
  Band bands[3];  // levels 1, 2, 3
};
inline constexpr GoalRow kGoalRows[] = {
    {"charger, 4 keys/s, 250 ms",
     false,
     {Plan::kCharger, 250'000, 250'000},
     {{0.8, 1}, {0.35, 0.65}, {0, 0.2}}},
    {"turret, 4 keys/s, 250 ms",
     false,
     {Plan::kTurret, 250'000, 250'000},
     {{0.6, 1}, {0.3, 0.6}, {0, 0.2}}},
    {"charger, 2.5 keys/s, 400 ms",
     false,
     {Plan::kCharger, 400'000, 400'000},
     {{0.6, 1}, {0, 0.4}, {0, 0.1}}},
    {"blind walker, 4 keys/s",
     false,
     {Plan::kBlindWalker, 250'000, 0},
     {{0, 0.4}, {0, 0.4}, {0, 0.05}}},
    {"same level bot against bot, top seat wins", true, {}, {{0.4, 0.6}, {0.4, 0.6}, {0.4, 0.6}}},
};

// The matches of one cell of the goals: `clocks` start clocks, the person in the top seat
// and then in the bottom one (bots: each clock once). `Wins` counts the row's side.
[[nodiscard]] std::vector<Duel> CellDuels(const GoalRow& row, int level, int clocks);
[[nodiscard]] int Wins(const GoalRow& row, const std::vector<Duel>& duels,
                       const std::vector<Outcome>& outcomes);

// Plays the matches side by side, one thread a core; the outcomes in the same order.
[[nodiscard]] std::vector<Outcome> PlayAll(const std::vector<Duel>& duels);

}  // namespace fd::test
