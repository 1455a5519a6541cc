// The speaker's sound: a square wave of the tone's frequency, at a moderate level, with
// short ramps at its start and end so it does not click. The phase runs on from one tone
// into the next, as the PC's timer kept counting. The audio callback calls Render; the
// platform calls Start and Stop with the audio device locked.
#pragma once

#include <cstdint>
#include <span>

namespace fd {

class ToneSynth {
 public:
  static constexpr double kRampSeconds = 0.003;  // length of each ramp
  static constexpr double kLevel = 0.2;          // amplitude, as a fraction of full scale

  explicit ToneSynth(int sampleRate = 48000);

  // Sounds hz for `samples` samples (ramps included), replacing any tone.
  void Start(int hz, std::int64_t samples);
  // Ramps down at once.
  void Stop();
  // The level of the tones started from now on, as a fraction 0..1 of kLevel.
  void SetVolume(double volume) { volume_ = volume; }
  // Fills `out` with the next samples (signed 16-bit, mono).
  void Render(std::span<std::int16_t> out);

  [[nodiscard]] int sampleRate() const { return rate_; }
  [[nodiscard]] bool Silent() const { return left_ == 0 && gain_ <= 0.0; }

 private:
  int rate_;
  double ramp_;            // ramp length, samples
  double phase_ = 0.0;     // 0..1, the position within one period
  double step_ = 0.0;      // phase advance per sample
  std::int64_t left_ = 0;  // samples the tone still sounds
  double gain_ = 0.0;      // 0..1, the envelope
  double volume_ = 1.0;    // 0..1, the player's volume
  double level_ = kLevel;  // the sounding tone's amplitude, as a fraction of full scale
};

}  // namespace fd
