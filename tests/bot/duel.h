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

// Two sets of start clocks, each spread over one day and never the same: the tests play
// TestClock(0..n-1), the bench BenchClock(0..n-1) (n at most 200 for either).
[[nodiscard]] double TestClock(int i);
[[nodiscard]] double BenchClock(int i);
using Clocks = double (*)(int i);

// Stands in front of everything the game calls, to watch what it was shown and given.
using Front = std::function<void(Platform& inner, const std::function<void(Platform&)>& run)>;

// Plays one match to its end screen or its frame limit.
[[nodiscard]] Outcome Play(const Duel& duel, const Front& front = {});

// The goals for the computer opponent: in each row the share of matches the person (or,
// for bots of the same level, the top seat; for a bot against the level below, the higher
// level) wins against each level, over start clocks in both seats.
struct Band {
  double lo, hi;      // shares, inclusive
  bool none = false;  // no such cell (the level below level 1)
  bool open = false;  // not reached yet: measured and shown, not held by the tests
};
inline constexpr int kGoalLevels = 5;
struct GoalRow {
  enum class Kind : std::uint8_t { kPerson, kSameLevel, kLevelBelow };
  const char* name;
  Kind kind;
  Person person;            // for kPerson
  Band bands[kGoalLevels];  // levels 1..5
};
// The person's shares from the two seats may differ by less than this.
inline constexpr double kSeatGap = 0.10;
inline constexpr GoalRow kGoalRows[] = {
    {"charger, 4 keys/s, 250 ms, person wins",
     GoalRow::Kind::kPerson,
     {Plan::kCharger, 250'000, 250'000},
     {{0.8, 1}, {0.6, 0.8}, {0.4, 0.6}, {0.15, 0.35}, {0, 0.15}}},
    {"turret, 4 keys/s, 250 ms, person wins",
     GoalRow::Kind::kPerson,
     {Plan::kTurret, 250'000, 250'000},
     {{0.8, 1}, {0.6, 0.8}, {0.4, 0.6}, {0.15, 0.35}, {0, 0.15}}},
    {"charger, 2.5 keys/s, 400 ms, person wins",
     GoalRow::Kind::kPerson,
     {Plan::kCharger, 400'000, 400'000},
     {{0.5, 1}, {0, 0.4}, {0, 0.25}, {0, 0.15}, {0, 0.1}}},
    {"blind walker, 4 keys/s, person wins",
     GoalRow::Kind::kPerson,
     {Plan::kBlindWalker, 250'000, 0},
     {{0, 0.4}, {0, 0.15}, {0, 0.15}, {0, 0.15}, {0, 0.15}}},
    {"same level bot against bot, top seat wins",
     GoalRow::Kind::kSameLevel,
     {},
     {{0.45, 0.55}, {0.45, 0.55}, {0.45, 0.55}, {0.45, 0.55}, {0.45, 0.55}}},
    {"bot against the level below, the higher wins",
     GoalRow::Kind::kLevelBelow,
     {},
     {{0, 0, true}, {0.75, 1}, {0.75, 1}, {0.75, 1, false, true}, {0.75, 1}}},
};

// The matches of one cell of the goals over `clocks` start clocks: for a person, each clock
// with the person in the top seat and then in the bottom one; for bots of one level each
// clock once; for a level against the one below, the higher in the top seat and then in the
// bottom one.
[[nodiscard]] std::vector<Duel> CellDuels(const GoalRow& row, int level, int clocks, Clocks clock);
// What a cell's matches came to: the row's side's wins in all, and from each seat (for the
// same level, the top seat's wins over every match).
struct CellResult {
  int wins = 0, matches = 0;
  int topWins = 0, topMatches = 0;        // the row's side in the top seat
  int bottomWins = 0, bottomMatches = 0;  // ... in the bottom seat
  [[nodiscard]] double Share() const;
  [[nodiscard]] double TopShare() const;
  [[nodiscard]] double BottomShare() const;
};
[[nodiscard]] CellResult Tally(const GoalRow& row, const std::vector<Duel>& duels,
                               const std::vector<Outcome>& outcomes);

// Plays the matches side by side, one thread a core (FD_JOBS threads when set); the
// outcomes in the same order.
[[nodiscard]] std::vector<Outcome> PlayAll(const std::vector<Duel>& duels);

}  // namespace fd::test
