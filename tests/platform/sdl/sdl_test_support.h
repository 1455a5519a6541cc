// What the SDL platform's tests share: SDL's dummy drivers, key events put on SDL's queue
// by hand, and a key sink that keeps what it is given.
#pragma once

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "platform/platform.h"

namespace fd::test {

// Sets (or replaces) an environment variable that SDL and std::getenv both see afterwards.
inline void SetEnvironment(const char* name, const char* value) {
#ifdef _WIN32
  _putenv_s(name, value);
#else
  setenv(name, value, 1);
#endif
}

// SDL's dummy video and audio drivers, for a platform with no display or sound device.
inline void UseDummyDrivers() {
  SetEnvironment("SDL_VIDEODRIVER", "dummy");
  SetEnvironment("SDL_AUDIODRIVER", "dummy");
  // The dummy driver's window never has the focus, and SDL drops pad events for a program
  // without it unless told otherwise.
  SetEnvironment("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", "1");
}

// Puts a key-down event on SDL's queue, as the keyboard would.
inline void PushKey(SDL_Scancode code, Uint16 mod = KMOD_NONE, Uint8 repeat = 0) {
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.state = SDL_PRESSED;
  e.key.repeat = repeat;
  e.key.keysym.scancode = code;
  e.key.keysym.mod = mod;
  ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
}

// A console key queue in small: keeps up to 15 presses, as the console's does.
class Sink final : public KeySink {
 public:
  [[nodiscard]] bool Empty() const override { return keys.empty(); }
  void Push(KeyPress key) override {
    if (keys.size() < 15) keys.push_back(key);
  }
  std::vector<KeyPress> keys;
};

}  // namespace fd::test
