// The speaker: one SDL audio device playing ToneSynth's square wave, one tone at a time.
// The device is paused once a tone has died away, so no audio callbacks run while nothing
// sounds, and closed after a longer silence, since SDL's audio thread keeps waking for a
// paused device too; the next tone opens it again, which takes no longer than the buffer.
// With no sound device the game plays silent and says so in one line; the audio library's
// own complaints are kept off standard error.
#pragma once

#include <SDL.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <limits>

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
  // How long after a tone's end the device is paused (its ramp down is over by then), and
  // how long a paused device stays open.
  static constexpr Micros kPauseAfter = 20'000;
  static constexpr Micros kCloseAfter = 3'000'000;
  static constexpr Micros kCloseRoom = 40'000;
  static constexpr Micros kNever = std::numeric_limits<Micros>::max();

  // Starts SDL's audio and opens the default device to see that there is one; `origin` is
  // the platform's monotonic clock's zero.
  explicit SdlSound(std::chrono::steady_clock::time_point origin);
  SdlSound(const SdlSound&) = delete;
  SdlSound& operator=(const SdlSound&) = delete;

  [[nodiscard]] bool hasSound() const { return available_; }

  // Sounds hz for `duration` microseconds from `now`, replacing any tone.
  void Start(int hz, Micros duration, Micros now);
  // Ramps the tone down at once.
  void Stop(Micros now);
  // The level of the tones started from now on, in percent of the speaker's full level.
  void SetVolume(int percent) { volume_ = percent / 100.0; }
  // Pauses or closes the device when its time has come; returns when to be called next
  // (kNever while the device is closed). Closing waits for SDL's audio thread, which takes
  // up to a few buffers, so it is done only in a sleep that lasts until `sleepUntil` at
  // least kCloseRoom from now; otherwise it is tried again at `sleepUntil`.
  Micros Housekeep(Micros now, Micros sleepUntil);

  // Whether the device is open, and whether it plays (is not paused).
  [[nodiscard]] bool open() const { return device_.id() != 0; }
  [[nodiscard]] bool running() const { return running_; }

  // When the audio callback first rendered the latest tone, on the monotonic clock, or -1
  // before it has: for measuring how soon a tone starts.
  [[nodiscard]] Micros toneRenderedAt() const {
    return toneRenderedAt_.load(std::memory_order_acquire);
  }

 private:
  static void Callback(void* self, Uint8* stream, int length);
  // Opens the device, paused; false (with SDL's reason in `error`) if there is none.
  bool Open(std::string& error);

  std::chrono::steady_clock::time_point origin_;
  bool available_ = false;  // a device could be opened at the start
  ToneSynth synth_;         // used by the callback with the device locked
  bool toneFresh_ = false;  // a tone started that no callback has rendered yet
  std::atomic<Micros> toneRenderedAt_{-1};
  bool running_ = false;      // the device is unpaused
  double volume_ = 1.0;       // 0..1, the next tones' level
  Micros quietFrom_ = 0;      // when the latest tone ends (or was stopped)
  Micros pausedAt_ = 0;       // when the device was paused
  AudioDeviceHandle device_;  // last, so it closes before the synth goes
};

}  // namespace fd
