#include "platform/sdl/sdl_sound.h"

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
  SDL_AudioSpec want{};
  want.freq = kSampleRate;
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  want.samples = kBufferSamples;
  want.callback = &SdlSound::Callback;
  want.userdata = this;
  SDL_AudioSpec have{};
  SDL_AudioDeviceID id = 0;
  std::string error;
  {
    // The sound libraries under SDL print their own lines when they find no device; the
    // one line below says it all.
    const os::QuietStderr quiet;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      error = SDL_GetError();
    } else {
      id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
      if (id == 0) error = SDL_GetError();
    }
  }
  if (id == 0) {
    SayNoSound(error);
    return;
  }
  synth_ = ToneSynth(have.freq);
  // The device starts paused and runs only while there is something to hear.
  device_ = AudioDeviceHandle(id);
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

void SdlSound::Start(int hz, Micros duration) {
  if (!hasSound()) return;
  const std::int64_t samples = duration * synth_.sampleRate() / 1'000'000;
  SDL_LockAudioDevice(device_.id());
  synth_.Start(hz, samples);
  toneFresh_ = true;
  toneRenderedAt_.store(-1, std::memory_order_release);
  SDL_UnlockAudioDevice(device_.id());
  if (!running_) {
    SDL_PauseAudioDevice(device_.id(), 0);
    running_ = true;
  }
}

void SdlSound::Stop() {
  if (!hasSound()) return;
  SDL_LockAudioDevice(device_.id());
  synth_.Stop();
  SDL_UnlockAudioDevice(device_.id());
}

void SdlSound::Rest() {
  SDL_LockAudioDevice(device_.id());
  const bool silent = synth_.Silent();
  SDL_UnlockAudioDevice(device_.id());
  if (!silent) return;
  SDL_PauseAudioDevice(device_.id(), 1);
  running_ = false;
}

}  // namespace fd
