// The PC's time of day: its clock counted timer ticks of 65536 / 1193182 s (about 18.2 a
// second) since midnight, so the time it gave moved in steps of one tick. Every platform
// turns its own time of day into the reading through here.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace fd {

inline constexpr std::int64_t kPcTimerHz = 1'193'182;  // the timer's input clock, Hz
inline constexpr std::int64_t kPcTickCounts = 65'536;  // timer counts per clock tick
inline constexpr std::int64_t kDayMicros = 24LL * 60 * 60 * 1'000'000;

// Whole clock ticks in `micros` microseconds (0 or more), rounded down.
[[nodiscard]] constexpr std::int64_t PcTicks(std::int64_t micros) {
  return micros * kPcTimerHz / (kPcTickCounts * 1'000'000);
}

// The time of day the PC's clock showed at `dayMicros` microseconds after midnight: the
// start of the tick that time falls in, to the hundredth below. Times past a day (or
// before midnight) wrap, so the hours stay within 0..23.
[[nodiscard]] TimeOfDay PcClockTime(std::int64_t dayMicros);

// The time of day `hundredths` hundredths of a second after midnight, wrapping at 24 hours.
[[nodiscard]] TimeOfDay TimeFromHundredths(std::int64_t hundredths);

}  // namespace fd
