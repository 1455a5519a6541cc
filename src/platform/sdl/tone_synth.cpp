/*
 * Renders a square wave whose remaining-sample count sets both the tone's length and its fade-out.
 */
#include "platform/sdl/tone_synth.h"

#include <algorithm>

namespace fd {

// At 48000 Hz a ramp is 0.003 * 48000 = 144 samples.
ToneSynth::ToneSynth(int sampleRate)
    : rate_(std::max(sampleRate, 1)), ramp_(std::max(1.0, kRampSeconds * rate_)) {}

// Keeps phase_ and gain_, so a replacing tone continues from the current wave position and
// envelope.
void ToneSynth::Start(int hz, std::int64_t samples) {
  step_ = std::max(hz, 0) / static_cast<double>(rate_);
  left_ = std::max<std::int64_t>(samples, 0);
  level_ = kLevel * std::clamp(volume_, 0.0, 1.0);
}

void ToneSynth::Stop() {
  // The minimum keeps a tone already within its final ramp from being prolonged.
  left_ = std::min<std::int64_t>(left_, static_cast<std::int64_t>(ramp_));
}

void ToneSynth::Render(std::span<std::int16_t> out) {
  constexpr double kFull = 32767.0;
  const double rise = 1.0 / ramp_;
  for (std::int16_t& sample : out) {
    // Up by one ramp step at most, and never above what is left to ramp down over.
    const double ceiling = std::min(1.0, static_cast<double>(left_) / ramp_);
    gain_ = std::min(gain_ + rise, ceiling);
    // Once left_ is 0 the ceiling is 0 too, so phase_ stands still until the next tone.
    if (gain_ <= 0.0) {
      gain_ = 0.0;
      sample = 0;
      continue;
    }
    const double level = (phase_ < 0.5 ? level_ : -level_) * gain_ * kFull;
    sample = static_cast<std::int16_t>(level);
    phase_ += step_;
    if (phase_ >= 1.0) phase_ -= 1.0;
    if (left_ > 0) --left_;
  }
}

}  // namespace fd
