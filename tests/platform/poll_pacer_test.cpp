#include "platform/poll_pacer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace fd::test {
namespace {

constexpr int kFramePolls = 10'001;  // the empty polls of an idle frame
constexpr Micros kFrame = kFramePolls * 10;

// A machine for the pacer: a clock that each poll moves by the poll's real cost, and
// sleeps that wake a fixed time late.
struct Machine {
  Micros pollTime = 0;  // real time one poll takes
  Micros wakeLate = 0;  // how late every sleep wakes
  Micros now = 0;
  int looks = 0;
  int sleeps = 0;
  Micros longestSleep = 0;

  void SleepUntil(Micros until) {
    ++sleeps;
    longestSleep = std::max(longestSleep, until - now);
    now = std::max(now, until) + wakeLate;
  }

  // Plays `frames` idle frames and returns when each began.
  std::vector<Micros> Play(PollPacer& pacer, int frames) {
    std::vector<Micros> starts;
    for (int f = 0; f < frames; ++f) {
      if (const auto until = pacer.FrameStart(now)) SleepUntil(*until);
      starts.push_back(now);
      for (int i = 0; i < kFramePolls; ++i) {
        now += pollTime;
        const PollPacer::Step step = pacer.EmptyPoll([this] {
          ++looks;
          return now;
        });
        if (step.kind == PollPacer::Step::Kind::kSleep) SleepUntil(step.until);
      }
    }
    return starts;
  }
};

TEST(PollPacer, EmptyPollsCostTheirTimeAndLookAtTheClockEveryFifty) {
  PollPacer pacer;
  Machine m;  // polls that take no time, a clock that never moves
  for (int i = 1; i <= 5000; ++i) {
    const PollPacer::Step step = pacer.EmptyPoll([&m] { return m.now; });
    ASSERT_EQ(pacer.deadline(), i * 10) << i;
    // Until the deadline is more than 50 ms ahead the looks only read the clock; from then
    // on each look asks for a sleep until the deadline.
    const auto expected = i % 50 != 0       ? PollPacer::Step::Kind::kGoOn
                          : i * 10 > 50'000 ? PollPacer::Step::Kind::kSleep
                                            : PollPacer::Step::Kind::kLooked;
    ASSERT_EQ(step.kind, expected) << i;
    if (step.kind == PollPacer::Step::Kind::kSleep) {
      ASSERT_EQ(step.until, i * 10);
    }
  }
}

TEST(PollPacer, FramesKeepTheirPaceWithinTheSlack) {
  const struct {
    Micros pollTime;
    Micros wakeLate;
    Micros frame;  // the frames' length on average
    Micros slack;  // how far any frame's start may stray from that pace
  } kCases[] = {
      {0, 0, kFrame, 1000},    // polls answered at once, punctual sleeps
      {2, 0, kFrame, 1000},    // polls that take real time
      {0, 900, kFrame, 1000},  // sleeps late by less than the slack are caught up
      {1, 1000, kFrame, 1100},
      {15, 0, kFramePolls * 15, 50 * 15},  // a slower machine: the polls set no pace
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << "poll " << c.pollTime << " us, late " << c.wakeLate);
    PollPacer pacer;
    Machine m{c.pollTime, c.wakeLate};
    const std::vector<Micros> starts = m.Play(pacer, 12);
    // The first frames settle (the first has no owed time to sleep off); then every
    // frame's start keeps the pace.
    for (std::size_t f = 3; f < starts.size(); ++f) {
      const Micros expected = starts[2] + static_cast<Micros>(f - 2) * c.frame;
      EXPECT_LE(std::llabs(starts[f] - expected), c.slack) << "frame " << f;
    }
    // The clock is read once every 50 polls at most.
    EXPECT_LE(m.looks, 12 * kFramePolls / 50 + 1);
    // No sleep is ever longer than the pacer's lead, plus one look's worth of polls.
    EXPECT_LE(m.longestSleep, 50'000 + 50 * 10);
  }
}

TEST(PollPacer, SleepsLaterThanTheSlackAreLostTimeNotABurst) {
  for (const Micros late : {1001, 3000, 20'000}) {
    PollPacer pacer;
    Machine m{0, late};
    const std::vector<Micros> starts = m.Play(pacer, 12);
    for (std::size_t f = 3; f < starts.size(); ++f) {
      const Micros length = starts[f] - starts[f - 1];
      // Each frame lasts its polls' time plus what its two or three sleeps overslept,
      // never less: no poll goes unpaced to win the lost time back.
      EXPECT_GE(length, kFrame) << late << " frame " << f;
      EXPECT_LE(length, kFrame + 3 * late) << late << " frame " << f;
    }
  }
}

TEST(PollPacer, AKeyForgivesTheUnsleptTime) {
  PollPacer pacer;
  Machine m;
  for (int i = 0; i < 3000; ++i) (void)pacer.EmptyPoll([&m] { return m.now; });
  ASSERT_EQ(pacer.FrameStart(m.now), std::optional<Micros>(30'000));
  pacer.KeyTaken(m.now);
  EXPECT_EQ(pacer.deadline(), m.now);
  EXPECT_EQ(pacer.FrameStart(m.now), std::nullopt);
  // Owed time under the frame slack is carried by the next polls, not slept at a frame.
  for (int i = 0; i < 99; ++i) (void)pacer.EmptyPoll([&m] { return m.now; });
  EXPECT_EQ(pacer.FrameStart(m.now), std::nullopt);
  (void)pacer.EmptyPoll([&m] { return m.now; });
  EXPECT_EQ(pacer.FrameStart(m.now), std::optional<Micros>(1000));
  // A key behind the deadline's time changes nothing.
  pacer.KeyTaken(m.now + 5000);
  EXPECT_EQ(pacer.deadline(), 1000);
}

TEST(PollPacer, ADeadlineFarBehindStartsAgainFromNow) {
  const struct {
    Micros behind;         // how far the clock is past the deadline at the look
    Micros deadlineAfter;  // the deadline after the look, counted from the clock
  } kCases[] = {
      {0, 0},
      {1000, -1000},  // within the slack: kept, so the next polls catch it up
      {1001, 0},      // further: starts again from now
      {250'000, 0},
  };
  for (const auto& c : kCases) {
    PollPacer pacer;
    const Micros now = 50 * 10 + c.behind;  // the look comes after 50 polls of 10 us
    PollPacer::Step step;
    for (int i = 0; i < 50; ++i) step = pacer.EmptyPoll([now] { return now; });
    EXPECT_EQ(step.kind, PollPacer::Step::Kind::kLooked) << c.behind;
    EXPECT_EQ(pacer.deadline() - now, c.deadlineAfter) << c.behind;
  }
}

TEST(PollPacer, ManyEmptyPollsAtOnceCostWhatEachWould) {
  // One run of polls moves the deadline as many single polls do, from where it stood or,
  // when that fell more than the slack behind, from now.
  const struct {
    Micros deadlineBehind;  // how far the clock is past the deadline when the run starts
    Micros start;           // where the run starts, counted from the clock
  } kCases[] = {{0, 0}, {-30'000, 30'000}, {1000, -1000}, {1001, 0}, {250'000, 0}};
  for (const auto& c : kCases) {
    PollPacer pacer;
    const Micros now = 100'000;
    // Puts the deadline at now - deadlineBehind.
    (void)pacer.EmptyPolls(0, now - c.deadlineBehind);
    pacer.KeyTaken(now - c.deadlineBehind);
    const Micros start = pacer.EmptyPolls(kFramePolls, now);
    EXPECT_EQ(start - now, c.start) << c.deadlineBehind;
    EXPECT_EQ(pacer.deadline(), start + kFrame) << c.deadlineBehind;
  }
}

TEST(PollPacer, ARunsPollsAreMadeAsTheirTimePasses) {
  const PollPacer pacer;
  const struct {
    Micros after;  // time since the run's start
    int made;      // polls made then, the one that looks included
  } kCases[] = {{-5000, 1},         {0, 1}, {9, 1}, {10, 2}, {99'990, 10'000}, {100'000, 10'001},
                {5'000'000, 10'001}};
  for (const auto& c : kCases) {
    EXPECT_EQ(pacer.PollsMadeBy(1000, kFramePolls, 1000 + c.after), c.made) << c.after;
  }
  EXPECT_EQ(pacer.PollsMadeBy(1000, 0, 5000), 0);
}

TEST(PollPacer, PollsSleptOffAtOnceEndOnAKeyAndSleepOnAfterAnyOtherWake) {
  // A frame's polls in one sleep, from 100 ms on a clock whose deadline is there too. Each
  // sleep wakes at the time the case gives for it (from the run's start; past the list,
  // on time), and a key is there from keyAt on.
  constexpr Micros kNoKey = -1;
  const struct {
    const char* what;
    std::vector<Micros> wakes;  // when each sleep ends, from the run's start
    Micros keyAt;               // when a key is there (kNoKey: none)
    int made;                   // polls made
    int sleeps;                 // sleeps taken
  } kCases[] = {
      {"idle: one sleep to the deadline", {}, kNoKey, kFramePolls, 1},
      {"wakes with no key sleep on", {20'000, 70'000}, kNoKey, kFramePolls, 3},
      {"under a millisecond owed is carried", {kFrame - 999}, kNoKey, kFramePolls, 1},
      {"a millisecond owed is slept", {kFrame - 1000}, kNoKey, kFramePolls, 2},
      {"a key ends the sleep as its poll", {50'000}, 50'000, 5001, 1},
      {"a key after a wake with none", {20'000, 60'005}, 60'000, 6001, 2},
      {"a key already there at the first wake", {0}, 0, 1, 1},
  };
  for (const auto& c : kCases) {
    PollPacer pacer;
    const Micros start = 100'000;
    (void)pacer.EmptyPolls(0, start);  // the deadline, far behind, starts again from here
    Micros now = start;
    int sleeps = 0;
    const int made = pacer.SleepOffPolls(
        kFramePolls, [&] { return now; },
        [&](Micros until) {
          const auto i = static_cast<std::size_t>(sleeps++);
          EXPECT_EQ(until, start + kFrame) << c.what;
          now = i < c.wakes.size() ? start + c.wakes[i] : until;
        },
        [&] { return c.keyAt != kNoKey && now - start >= c.keyAt; });
    EXPECT_EQ(made, c.made) << c.what;
    EXPECT_EQ(sleeps, c.sleeps) << c.what;
    EXPECT_EQ(pacer.deadline(), start + kFrame) << c.what;
  }
}

}  // namespace
}  // namespace fd::test
