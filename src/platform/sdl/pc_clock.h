// The PC's time of day: its clock counted timer ticks of 65536 / 1193180 s (about 18.2 a
// second) since midnight, so the time it gave moved in steps of one tick.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace fd {

// The time of day the PC's clock showed at `dayMicros` microseconds after midnight: the
// start of the tick that time falls in, to the hundredth below.
[[nodiscard]] TimeOfDay PcClockTime(std::int64_t dayMicros);

}  // namespace fd
