#include "console/clock.h"

#include <cstdint>

namespace fd {

float SecondsSinceMidnight(const TimeOfDay& time) {
  const std::int64_t hundredths =
      ((static_cast<std::int64_t>(time.hours) * 60 + time.minutes) * 60 + time.seconds) * 100 +
      time.hundredths;
  // The float nearest hundredths / 100. Converting the correctly rounded double quotient
  // gives it: a double rounding could only go wrong for a quotient within half a double's
  // step of the midpoint between two floats, and a fraction with denominator 100 always lies
  // much farther than that from every such midpoint (checked for every hundredth of the
  // day, against rounding by exact distance to the neighbours).
  return static_cast<float>(static_cast<double>(hundredths) / 100.0);
}

}  // namespace fd
