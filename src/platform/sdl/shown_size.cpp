/*
 * Asks the X server itself for a window's size; in builds without X11, under another video driver
 * or when a query fails, it returns nothing.
 */
#include "platform/sdl/shown_size.h"

#include <SDL_syswm.h>

namespace fd {

std::optional<PixelSize> ShownWindowSize(SDL_Window* window) {
#if defined(FD_HAVE_X11) && defined(SDL_VIDEO_DRIVER_X11)
  SDL_SysWMinfo info;
  // SDL_GetWindowWMInfo needs the caller's SDL version filled in beforehand, or it fails.
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11) {
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(info.info.x11.display, info.info.x11.window, &attributes) != 0) {
      return PixelSize{attributes.width, attributes.height};
    }
  }
#else
  static_cast<void>(window);
#endif
  return std::nullopt;
}

}  // namespace fd
