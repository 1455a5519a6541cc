// The speaker: one tone at a time, sounding on after PlayTone returns. A later tone waits
// for the earlier one to end.
#pragma once

#include "console/screen.h"
#include "platform/platform.h"

namespace fd {

// One clock tick: 1 / 18.2 of a second, in microseconds.
inline constexpr Micros kTickMicros = 54945;

class Tone {
 public:
  // While a tone waits for the one before it, the screen is shown and arriving keys go
  // into the keyboard queue.
  Tone(Platform& platform, const Screen& screen, KeySink& keys)
      : platform_(platform), screen_(screen), keys_(keys) {}
  // Waits until any earlier tone has ended, starts this one and returns at once.
  // hz: frequency; ticks: duration in clock ticks.
  void PlayTone(int hz, int ticks);
  void Stop();
  // When the last tone started ends, on the platform's monotonic clock (microseconds): for
  // taking a console back to a moment it passed.
  [[nodiscard]] Micros endsAt() const { return endsAt_; }
  void SetEndsAt(Micros at) { endsAt_ = at; }

 private:
  Platform& platform_;
  const Screen& screen_;
  KeySink& keys_;
  Micros endsAt_ = 0;  // monotonic time the last tone started should end
};

}  // namespace fd
