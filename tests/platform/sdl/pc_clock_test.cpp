#include "platform/sdl/pc_clock.h"

#include <gtest/gtest.h>

namespace fd {
namespace {

TEST(PcClock, MovesInWholeTicks) {
  const struct {
    std::int64_t micros;
    TimeOfDay expected;
  } kCases[] = {
      {0, {0, 0, 0, 0}},
      {54'900, {0, 0, 0, 0}},         // a tick is 54,925.4 microseconds
      {54'926, {0, 0, 0, 5}},         // the first tick: 5.49 hundredths, shown as 5
      {109'900, {0, 0, 0, 10}},       // the second: 10.98
      {1'000'000, {0, 0, 0, 98}},     // tick 18 starts at 0.9887 s
      {1'030'000, {0, 0, 0, 98}},     // still tick 18
      {1'043'600, {0, 0, 1, 4}},      // tick 19 starts at 1.0436 s
      {100'500'000, {0, 1, 40, 45}},  // tick 1829 starts at 100.4585 s
      {86'399'999'999, {23, 59, 59, 99}},
  };
  for (const auto& c : kCases) {
    const TimeOfDay t = PcClockTime(c.micros);
    EXPECT_EQ(t.hours, c.expected.hours) << c.micros;
    EXPECT_EQ(t.minutes, c.expected.minutes) << c.micros;
    EXPECT_EQ(t.seconds, c.expected.seconds) << c.micros;
    EXPECT_EQ(t.hundredths, c.expected.hundredths) << c.micros;
  }
}

}  // namespace
}  // namespace fd
