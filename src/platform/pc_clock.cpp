#include "platform/pc_clock.h"

namespace fd {

TimeOfDay PcClockTime(std::int64_t dayMicros) {
  dayMicros = (dayMicros % kDayMicros + kDayMicros) % kDayMicros;
  // The last tick of the day ends before 24:00, so the reading never reaches it.
  return TimeFromHundredths(PcTicks(dayMicros) * kPcTickCounts * 100 / kPcTimerHz);
}

TimeOfDay TimeFromHundredths(std::int64_t hundredths) {
  constexpr std::int64_t kDay = 24LL * 60 * 60 * 100;
  hundredths = (hundredths % kDay + kDay) % kDay;
  TimeOfDay t;
  t.hours = static_cast<int>(hundredths / 360'000);
  t.minutes = static_cast<int>(hundredths / 6'000 % 60);
  t.seconds = static_cast<int>(hundredths / 100 % 60);
  t.hundredths = static_cast<int>(hundredths % 100);
  return t;
}

}  // namespace fd
