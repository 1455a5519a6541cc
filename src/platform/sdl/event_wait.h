// Sleeping until the next event. SDL's own wait reads the display three times a call before
// it sleeps, which is most of what an idle window costs when the game wakes ten times a
// second. On X11 the platform reads the display into SDL's queue only when something may
// have come, and sleeps on the display's connection itself beside an eventfd that other
// threads ring. Elsewhere (another video driver, or while SDL must read pads, which have no
// file to sleep on) it is SDL's wait.
#pragma once

#include <SDL.h>

namespace fd {

class EventWait {
 public:
  // `window` is the window whose display is slept on; it outlives this. `lookEveryMs` is the
  // longest time between SDL's looks while nothing comes (tests make it endless).
  explicit EventWait(SDL_Window* window, Uint64 lookEveryMs = kLookEveryMs);
  ~EventWait();
  EventWait(const EventWait&) = delete;
  EventWait& operator=(const EventWait&) = delete;

  // Whether Sleep can sleep on the display itself.
  [[nodiscard]] bool direct() const { return displayFd_ >= 0; }
  // SDL's own look at the display keeps timers (a focus change held back for a moment, the
  // screen saver), so it is made at least this often, milliseconds.
  static constexpr Uint64 kLookEveryMs = 1000;

  // Reads what the display sent into SDL's queue and, if the queue is still empty, sleeps
  // until the display sends more (which is read too), Ring is called, a signal comes or `ms`
  // milliseconds pass. Only for direct().
  void Sleep(int ms);
  // Ends the current Sleep, or the next one, at once. Safe to call from any thread.
  void Ring();

 private:
  int displayFd_ = -1;       // the X connection, or -1
  int ringFd_ = -1;          // an eventfd, or -1
  void* display_ = nullptr;  // the X Display
  // The connection was read to its end when the request count was quietAt_, and no sleep
  // since saw it readable.
  bool quiet_ = false;
  unsigned long quietAt_ = 0;  // Xlib's request count (its type)
  Uint64 lookEveryMs_;
  Uint64 lookBy_ = 0;  // SDL_GetTicks64 milliseconds
};

}  // namespace fd
