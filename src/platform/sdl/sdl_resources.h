// Owners for SDL's resources, so every failure path of the platform's start-up cleans up
// exactly once: each handle lets its resource go when it goes, in the reverse order of
// taking.
#pragma once

#include <SDL.h>

#include <memory>
#include <utility>

namespace fd {

struct SdlDeleter {
  void operator()(SDL_Window* window) const { SDL_DestroyWindow(window); }
  void operator()(SDL_Renderer* renderer) const { SDL_DestroyRenderer(renderer); }
  void operator()(SDL_Texture* texture) const { SDL_DestroyTexture(texture); }
  void operator()(SDL_Surface* surface) const { SDL_FreeSurface(surface); }
};

using WindowHandle = std::unique_ptr<SDL_Window, SdlDeleter>;
using RendererHandle = std::unique_ptr<SDL_Renderer, SdlDeleter>;
using TextureHandle = std::unique_ptr<SDL_Texture, SdlDeleter>;
using SurfaceHandle = std::unique_ptr<SDL_Surface, SdlDeleter>;

// SDL itself, started with the given subsystems; shut down (with every subsystem started
// since) when it goes, whether or not the start succeeded.
class SdlLibrary {
 public:
  explicit SdlLibrary(Uint32 subsystems) : ok_(SDL_Init(subsystems) == 0) {}
  ~SdlLibrary() { SDL_Quit(); }
  SdlLibrary(const SdlLibrary&) = delete;
  SdlLibrary& operator=(const SdlLibrary&) = delete;

  [[nodiscard]] bool ok() const { return ok_; }

 private:
  bool ok_;
};

// An open audio device; closed when it goes. Id 0 is none.
class AudioDeviceHandle {
 public:
  AudioDeviceHandle() = default;
  explicit AudioDeviceHandle(SDL_AudioDeviceID id) : id_(id) {}
  ~AudioDeviceHandle() {
    if (id_ != 0) SDL_CloseAudioDevice(id_);
  }
  AudioDeviceHandle(const AudioDeviceHandle&) = delete;
  AudioDeviceHandle& operator=(const AudioDeviceHandle&) = delete;
  AudioDeviceHandle(AudioDeviceHandle&& other) noexcept : id_(std::exchange(other.id_, 0)) {}
  AudioDeviceHandle& operator=(AudioDeviceHandle&& other) noexcept {
    if (this != &other) {
      if (id_ != 0) SDL_CloseAudioDevice(id_);
      id_ = std::exchange(other.id_, 0);
    }
    return *this;
  }

  [[nodiscard]] SDL_AudioDeviceID id() const { return id_; }

 private:
  SDL_AudioDeviceID id_ = 0;
};

}  // namespace fd
