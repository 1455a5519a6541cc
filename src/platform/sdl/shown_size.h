// The size a window really has on the screen. SDL keeps its own record of it, which can
// part from the truth: on an X server with no window manager, going fullscreen leaves the
// window as it was while SDL records the screen's size, and coming back SDL never hears of
// the size again. Asking the display itself settles it.
#pragma once

#include <SDL.h>

#include <optional>

namespace fd {

struct PixelSize {
  int width = 0;   // pixels
  int height = 0;  // pixels
};

// The window's size as its display shows it, when the display can be asked apart from SDL
// (X11); nothing otherwise.
[[nodiscard]] std::optional<PixelSize> ShownWindowSize(SDL_Window* window);

}  // namespace fd
