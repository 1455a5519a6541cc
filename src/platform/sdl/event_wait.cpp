#include "platform/sdl/event_wait.h"

#include <SDL_syswm.h>

#include <limits>

#if defined(FD_HAVE_X11) && defined(SDL_VIDEO_DRIVER_X11) && defined(__linux__)
#define FD_SLEEP_ON_DISPLAY 1
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#endif

namespace fd {

EventWait::EventWait(SDL_Window* window, Uint64 lookEveryMs) : lookEveryMs_(lookEveryMs) {
#if defined(FD_SLEEP_ON_DISPLAY)
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return;
  ringFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (ringFd_ < 0) return;
  display_ = info.info.x11.display;
  displayFd_ = ConnectionNumber(info.info.x11.display);
#else
  static_cast<void>(window);
#endif
}

EventWait::~EventWait() {
#if defined(FD_SLEEP_ON_DISPLAY)
  if (ringFd_ >= 0) close(ringFd_);
#endif
}

void EventWait::Sleep(int ms) {
#if defined(FD_SLEEP_ON_DISPLAY)
  auto* display = static_cast<Display*>(display_);
  const Uint64 now = SDL_GetTicks64();
  // Xlib and XCB read the connection only when they send a request (a reply's wait, a long
  // write) or are asked for events. So if it was read to its end at the last look, nothing
  // has been sent since and the sleep since then saw nothing come, there is nothing to read
  // and the look is spared: a frame that shows no new picture reads nothing. SDL's look
  // also keeps timers of its own (a focus change it holds back for a moment, the screen
  // saver), so it is made at least every lookEveryMs_.
  if (!quiet_ || XNextRequest(display) != quietAt_ || now >= lookBy_) {
    quiet_ = false;
    constexpr Uint64 kEndless = std::numeric_limits<Uint64>::max();
    lookBy_ = lookEveryMs_ > kEndless - now ? kEndless : now + lookEveryMs_;
    SDL_PumpEvents();
    if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT) == SDL_TRUE) return;
    // A round trip SDL made while it looked may have left events in Xlib's or XCB's queue,
    // which no sleep on the connection would see; XPending flushes what SDL queued and
    // reads them out.
    if (XPending(display) > 0) {
      SDL_PumpEvents();
      return;
    }
    quiet_ = true;
    quietAt_ = XNextRequest(display);
  } else if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT) == SDL_TRUE) {
    return;
  }
  pollfd fds[2] = {{displayFd_, POLLIN, 0}, {ringFd_, POLLIN, 0}};
  // An interrupted sleep (SIGINT, SIGTERM) returns at once; the caller looks why.
  if (poll(fds, 2, ms) <= 0) return;
  if ((fds[1].revents & POLLIN) != 0) {
    std::uint64_t rings = 0;
    while (read(ringFd_, &rings, sizeof rings) < 0 && errno == EINTR) {
    }
  }
  if (fds[0].revents != 0) {
    quiet_ = false;
    SDL_PumpEvents();
  }
#else
  static_cast<void>(ms);
#endif
}

void EventWait::Ring() {
#if defined(FD_SLEEP_ON_DISPLAY)
  if (ringFd_ < 0) return;
  const std::uint64_t one = 1;
  while (write(ringFd_, &one, sizeof one) < 0 && errno == EINTR) {
  }
#endif
}

}  // namespace fd
