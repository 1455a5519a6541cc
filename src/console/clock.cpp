#include "console/clock.h"

#include <cmath>
#include <cstdint>
#include <initializer_list>

namespace fd {

float SecondsSinceMidnight(const TimeOfDay& time) {
  const std::int64_t hundredths =
      ((static_cast<std::int64_t>(time.hours) * 60 + time.minutes) * 60 + time.seconds) * 100 +
      time.hundredths;
  // Round once: take the float nearest the double quotient, then pick among it and its
  // neighbours the one whose distance to hundredths / 100 is smallest, measured exactly
  // (a float times 100 is exact in double).
  const auto target = static_cast<double>(hundredths);
  float best = static_cast<float>(target / 100.0);
  for (float candidate : {std::nextafter(best, -1.0F), std::nextafter(best, 1e9F)}) {
    const double dc = std::fabs(static_cast<double>(candidate) * 100.0 - target);
    const double db = std::fabs(static_cast<double>(best) * 100.0 - target);
    if (dc < db) best = candidate;
  }
  return best;
}

}  // namespace fd
