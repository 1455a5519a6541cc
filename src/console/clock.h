// The time of day in seconds since midnight, read the way the game reads it: from the
// clock's hours, minutes, seconds and hundredths, as the nearest single-precision value.
#pragma once

#include "platform/platform.h"

namespace fd {

// (((h x 60 + m) x 60 + s) x 100 + c) / 100, rounded once to the nearest float.
[[nodiscard]] float SecondsSinceMidnight(const TimeOfDay& time);

}  // namespace fd
