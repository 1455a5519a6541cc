#include "platform/pc_clock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <tuple>

namespace fd::test {
namespace {

auto Fields(const TimeOfDay& t) {
  return std::make_tuple(t.hours, t.minutes, t.seconds, t.hundredths);
}

TEST(PcClock, ReadsTheStartOfTheTickAtBoundariesAndAtMidnight) {
  const struct {
    std::int64_t micros;
    TimeOfDay expected;
  } kCases[] = {
      {0, {0, 0, 0, 0}},
      {54'925, {0, 0, 0, 0}},      // a tick is 54,925.40 microseconds
      {54'926, {0, 0, 0, 5}},      // the first tick: 5.49 hundredths, shown as 5
      {109'850, {0, 0, 0, 5}},     // the second starts at 109,850.8
      {109'851, {0, 0, 0, 10}},    // 10.98 hundredths
      {1'000'000, {0, 0, 0, 98}},  // tick 18 starts at 0.9887 s
      {1'043'582, {0, 0, 0, 98}},  // tick 19 starts at 1.0435826 s
      {1'043'583, {0, 0, 1, 4}},
      {100'500'000, {0, 1, 40, 45}},       // tick 1829 starts at 100.4585 s
      {43'200'000'000, {11, 59, 59, 98}},  // noon falls inside a tick
      {86'399'999'999, {23, 59, 59, 96}},  // the day's last tick
      {kDayMicros, {0, 0, 0, 0}},          // midnight wraps
      {kDayMicros + 54'926, {0, 0, 0, 5}},
      {-1, {23, 59, 59, 96}},  // just before midnight
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(Fields(PcClockTime(c.micros)), Fields(c.expected)) << c.micros;
  }
}

TEST(PcClock, ChangesEighteenPointTwoTimesASecond) {
  // Read once a millisecond for ten seconds, from several starting points.
  for (const std::int64_t start :
       {std::int64_t{0}, std::int64_t{12'345'678}, kDayMicros - 5'000'000}) {
    int changes = 0;
    auto last = Fields(PcClockTime(start));
    for (std::int64_t ms = 1; ms <= 10'000; ++ms) {
      const auto now = Fields(PcClockTime(start + ms * 1000));
      if (now != last) ++changes;
      last = now;
    }
    EXPECT_GE(changes, 181) << start;
    EXPECT_LE(changes, 183) << start;
  }
}

TEST(PcClock, HundredthsWrapAtTwentyFourHours) {
  const struct {
    std::int64_t hundredths;
    TimeOfDay expected;
  } kCases[] = {
      {0, {0, 0, 0, 0}},         {4'320'000, {12, 0, 0, 0}}, {8'639'999, {23, 59, 59, 99}},
      {8'640'000, {0, 0, 0, 0}}, {8'640'009, {0, 0, 0, 9}},  {-1, {23, 59, 59, 99}},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(Fields(TimeFromHundredths(c.hundredths)), Fields(c.expected)) << c.hundredths;
  }
}

}  // namespace
}  // namespace fd::test
