// The speaker: one SDL audio device playing ToneSynth's square wave, one tone at a time.
// The device runs only while a tone sounds or dies away, so a match with nothing to hear
// costs no audio callbacks. With no sound device the game plays silent and says so in one
// line; the audio library's own complaints are kept off standard error.
#pragma once

#include <SDL.h>

#include <atomic>
#include <chrono>
#include <cstdint>

#include "platform/platform.h"
#include "platform/sdl/sdl_resources.h"
#include "platform/sdl/tone_synth.h"

namespace fd {

class SdlSound {
 public:
  static constexpr int kSampleRate = 48000;
  // The device's buffer: 512 samples are 10.7 ms at 48 kHz, so a tone starts within about
  // one buffer of its call.
  static constexpr int kBufferSamples = 512;

  // Starts SDL's audio and opens the default device; `origin` is the platform's monotonic
  // clock's zero, for the time a tone was first rendered.
  explicit SdlSound(std::chrono::steady_clock::time_point origin);
  SdlSound(const SdlSound&) = delete;
  SdlSound& operator=(const SdlSound&) = delete;

  [[nodiscard]] bool hasSound() const { return device_.id() != 0; }

  // Sounds hz for `duration` microseconds, replacing any tone.
  void Start(int hz, Micros duration);
  // Ramps the tone down at once.
  void Stop();
  // Pauses the device if the tone has died away. Cheap while the device rests.
  void RestIfSilent() {
    if (running_) Rest();
  }
  [[nodiscard]] bool running() const { return running_; }

  // When the audio callback first rendered the latest tone, on the monotonic clock, or -1
  // before it has: for measuring how soon a tone starts.
  [[nodiscard]] Micros toneRenderedAt() const {
    return toneRenderedAt_.load(std::memory_order_acquire);
  }

 private:
  static void Callback(void* self, Uint8* stream, int length);
  void Rest();

  std::chrono::steady_clock::time_point origin_;
  ToneSynth synth_;         // used by the callback with the device locked
  bool toneFresh_ = false;  // a tone started that no callback has rendered yet
  std::atomic<Micros> toneRenderedAt_{-1};
  bool running_ = false;      // the device is unpaused
  AudioDeviceHandle device_;  // last, so it closes before the synth goes
};

}  // namespace fd
