/*
 * Turns clock fields into float seconds since midnight and compares them exactly, from 0 up to
 * 86399.99; 1:02:03.07, for example, is 3600 + 120 + 3 + 0.07 = 3723.07.
 */
#include "console/clock.h"

#include <gtest/gtest.h>

namespace fd::test {
namespace {

TEST(ClockTest, SecondsSinceMidnightFromTheClockFields) {
  struct Case {
    TimeOfDay time;
    float seconds;
  };
  const Case cases[] = {
      {{0, 0, 0, 0}, 0.0F},          {{0, 1, 40, 50}, 100.5F}, {{12, 0, 0, 0}, 43200.0F},
      {{23, 59, 59, 99}, 86399.99F}, {{1, 2, 3, 7}, 3723.07F},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SecondsSinceMidnight(c.time), c.seconds)
        << c.time.hours << ":" << c.time.minutes << ":" << c.time.seconds << "."
        << c.time.hundredths;
  }
}

}  // namespace
}  // namespace fd::test
