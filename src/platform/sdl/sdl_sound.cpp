#include "platform/sdl/sdl_sound.h"

#include <algorithm>
#include <cstdio>
#include <span>
#include <string>

#include "platform/os.h"

namespace fd {

namespace {

void SayNoSound(const std::string& why) {
  std::fprintf(stderr, "forestduel: no sound device (%s); playing without sound\n", why.c_str());
}

}  // namespace

SdlSound::SdlSound(std::chrono::steady_clock::time_point origin)
    : origin_(origin), synth_(kSampleRate) {
  std::string error;
  bool started = false;
  {
    // The sound libraries under SDL print their own lines when they find no device; the
    // one line below says it all.
    const os::QuietStderr quiet;
    started = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    if (!started) error = SDL_GetError();
  }
  available_ = started && Open(error);
  // The device stays open, paused, until a silence of kCloseAfter: closing it now would
  // make the start wait for SDL's audio thread.
  if (!available_) SayNoSound(error);
}

bool SdlSound::Open(std::string& error) {
  SDL_AudioSpec want{};
  want.freq = synth_.sampleRate();
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  want.samples = kBufferSamples;
  want.callback = &SdlSound::Callback;
  want.userdata = this;
  SDL_AudioSpec have{};
  SDL_AudioDeviceID id = 0;
  {
    const os::QuietStderr quiet;
    id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
  }
  if (id == 0) {
    error = SDL_GetError();
    return false;
  }
  // Faithful: the phase runs on across a reopening as across tones; only a new rate resets
  // the synthesiser.
  if (have.freq != synth_.sampleRate()) synth_ = ToneSynth(have.freq);
  // SDL opens a device paused; it plays only while there is something to hear.
  device_ = AudioDeviceHandle(id);
  running_ = false;
  return true;
}

void SdlSound::Callback(void* self, Uint8* stream, int length) {
  auto* sound = static_cast<SdlSound*>(self);
  const auto samples = static_cast<std::size_t>(length) / sizeof(std::int16_t);
  if (sound->toneFresh_) {
    sound->toneFresh_ = false;
    const auto now = std::chrono::steady_clock::now() - sound->origin_;
    sound->toneRenderedAt_.store(std::chrono::duration_cast<std::chrono::microseconds>(now).count(),
                                 std::memory_order_release);
  }
  sound->synth_.Render(std::span<std::int16_t>(reinterpret_cast<std::int16_t*>(stream), samples));
}

void SdlSound::Start(int hz, Micros duration, Micros now) {
  if (!available_) return;
  if (!open()) {
    std::string error;
    if (!Open(error)) {
      // The device went away since the start: say so once and play on silent.
      available_ = false;
      SayNoSound(error);
      return;
    }
  }
  const std::int64_t samples = duration * synth_.sampleRate() / 1'000'000;
  SDL_LockAudioDevice(device_.id());
  synth_.SetVolume(volume_);
  synth_.Start(hz, samples);
  toneFresh_ = true;
  toneRenderedAt_.store(-1, std::memory_order_release);
  SDL_UnlockAudioDevice(device_.id());
  quietFrom_ = now + duration;
  if (!running_) {
    SDL_PauseAudioDevice(device_.id(), 0);
    running_ = true;
  }
}

void SdlSound::Stop(Micros now) {
  if (!open()) return;
  SDL_LockAudioDevice(device_.id());
  synth_.Stop();
  SDL_UnlockAudioDevice(device_.id());
  quietFrom_ = std::min(quietFrom_, now);
}

Micros SdlSound::Housekeep(Micros now, Micros sleepUntil) {
  if (!open()) return kNever;
  if (running_) {
    if (now < quietFrom_ + kPauseAfter) return quietFrom_ + kPauseAfter;
    SDL_LockAudioDevice(device_.id());
    const bool silent = synth_.Silent();
    SDL_UnlockAudioDevice(device_.id());
    // A tone still dying away is looked at again a little later.
    if (!silent) return now + kPauseAfter;
    SDL_PauseAudioDevice(device_.id(), 1);
    running_ = false;
    pausedAt_ = now;
  }
  if (now < pausedAt_ + kCloseAfter) return pausedAt_ + kCloseAfter;
  if (sleepUntil - now < kCloseRoom) return std::max(sleepUntil, now);
  device_ = AudioDeviceHandle();
  return kNever;
}

}  // namespace fd
