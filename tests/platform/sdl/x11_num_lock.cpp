// x11_num_lock on|off [WINDOW-ID]: sets the X server's Num Lock to the state given, whatever
// it was, and checks that it holds; for the end-to-end test under Xvfb, whose keypad keys
// need Num Lock on. Pressing the Num Lock key instead would only toggle a state the test
// cannot see. SDL reads the lock's state when its window gets the focus, so with a window
// given the focus goes to the root window and back to it.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
  if ((argc != 2 && argc != 3) ||
      (std::strcmp(argv[1], "on") != 0 && std::strcmp(argv[1], "off") != 0)) {
    std::fprintf(stderr, "usage: x11_num_lock on|off [WINDOW-ID]\n");
    return 2;
  }
  const bool on = std::strcmp(argv[1], "on") == 0;
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "x11_num_lock: no display\n");
    return 1;
  }
  const unsigned mask = XkbKeysymToModifiers(display, XK_Num_Lock);
  if (mask == 0) {
    std::fprintf(stderr, "x11_num_lock: no modifier is Num Lock on this display\n");
    XCloseDisplay(display);
    return 1;
  }
  XkbLockModifiers(display, XkbUseCoreKbd, mask, on ? mask : 0);
  XSync(display, False);
  XkbStateRec state{};
  XkbGetState(display, XkbUseCoreKbd, &state);
  if (argc == 3) {
    const auto window = static_cast<Window>(std::strtoul(argv[2], nullptr, 0));
    XSetInputFocus(display, DefaultRootWindow(display), RevertToPointerRoot, CurrentTime);
    XSync(display, False);
    XSetInputFocus(display, window, RevertToPointerRoot, CurrentTime);
    XSync(display, False);
  }
  XCloseDisplay(display);
  const bool nowOn = (state.locked_mods & mask) != 0;
  if (nowOn != on) {
    std::fprintf(stderr, "x11_num_lock: Num Lock stayed %s\n", nowOn ? "on" : "off");
    return 1;
  }
  return 0;
}
