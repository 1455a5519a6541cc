/*
 * Rounds a time of day down to a whole timer tick, then splits it into clock fields.
 */
#include "platform/sdl/pc_clock.h"

namespace fd {

TimeOfDay PcClockTime(std::int64_t dayMicros) {
  constexpr std::int64_t kTimerHz = 1'193'180;  // the timer's input clock
  constexpr std::int64_t kTickCount = 65'536;   // timer counts per tick
  // Both divisions truncate: 1'000'000 microseconds give 18 ticks, and those give 98 hundredths.
  const std::int64_t ticks = dayMicros * kTimerHz / (kTickCount * 1'000'000);
  const std::int64_t hundredths = ticks * kTickCount * 100 / kTimerHz;
  TimeOfDay t;
  t.hours = static_cast<int>(hundredths / 360'000);
  t.minutes = static_cast<int>(hundredths / 6'000 % 60);
  t.seconds = static_cast<int>(hundredths / 100 % 60);
  t.hundredths = static_cast<int>(hundredths % 100);
  return t;
}

}  // namespace fd
