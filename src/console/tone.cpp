/*
 * Starts tones one at a time, keeping keys and picture served while a new tone waits for the last.
 */
#include "console/tone.h"

#include <algorithm>

namespace fd {

namespace {
constexpr Micros kToneCheck = 1000;  // how often a waiting tone looks again, microseconds
}

void Tone::PlayTone(int hz, int ticks) {
  while (platform_.ToneSounding()) {
    platform_.TakeKeys(keys_, KeyAsk::kPassive);
    platform_.Present(screen_.picture());
    // If the tone outlasts endsAt_, the wait becomes 1000 microseconds a round instead of a busy
    // loop.
    platform_.WaitUntil(std::max(endsAt_, platform_.Monotonic() + kToneCheck));
  }
  const Micros duration = static_cast<Micros>(ticks) * kTickMicros;
  endsAt_ = platform_.Monotonic() + duration;
  platform_.StartTone(hz, duration);
}

void Tone::Stop() {
  platform_.StopTone();
}

}  // namespace fd
