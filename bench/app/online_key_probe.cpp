// online_key_probe WINDOW KEYS [TAG]: types KEYS keys into the X window WINDOW (a guest's
// window in an online match, the match showing), alternately player 2's right and left
// (the main keyboard's 6 and 4), each a while after the last one showed, and times each
// from the key's press, as the X server takes it, to the first change of the window's
// pixels after it, as the X server reports the drawing (a damage event whose window then
// differs from its look before the key). Prints "online_TAG_key_median_ms", "..._p95_ms",
// "..._samples" and "..._missed" (keys that changed nothing within 2 s). Needs an X display
// with the XTEST and DAMAGE extensions and no compositing (Xvfb).
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <X11/keysym.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

int IgnoreErrors(Display* /*display*/, XErrorEvent* /*event*/) {
  return 0;  // a window that went away between two requests
}

// The window's pixels as the X server holds them now.
std::vector<unsigned long> Pixels(Display* display, Window window) {
  XWindowAttributes attributes{};
  if (XGetWindowAttributes(display, window, &attributes) == 0 || attributes.width <= 0) return {};
  XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                            static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
  if (image == nullptr) return {};
  std::vector<unsigned long> pixels;
  pixels.reserve(static_cast<std::size_t>(image->width) * static_cast<std::size_t>(image->height));
  for (int y = 0; y < image->height; ++y) {
    for (int x = 0; x < image->width; ++x) pixels.push_back(XGetPixel(image, x, y));
  }
  XDestroyImage(image);
  return pixels;
}

// Waits up to `until` for the next damage report on the window; false when none came.
bool AwaitDamage(Display* display, int damageEvent, Clock::time_point until) {
  for (;;) {
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == damageEvent + XDamageNotify) return true;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
    if (left.count() <= 0) return false;
    pollfd connection{ConnectionNumber(display), POLLIN, 0};
    poll(&connection, 1, static_cast<int>(left.count()) + 1);
  }
}

double Percentile(std::vector<double> values, double share) {
  if (values.empty()) return -1;
  std::sort(values.begin(), values.end());
  const auto at = static_cast<std::size_t>(share * static_cast<double>(values.size() - 1));
  return values[at];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: online_key_probe WINDOW KEYS [TAG]\n");
    return 2;
  }
  const Window window = std::strtoul(argv[1], nullptr, 0);
  const int keys = std::atoi(argv[2]);
  const std::string tag = argc > 3 ? argv[3] : "window";
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "online_key_probe: no display\n");
    return 1;
  }
  XSetErrorHandler(&IgnoreErrors);
  int damageEvent = 0;
  int damageError = 0;
  int xtest[4] = {};
  if (XDamageQueryExtension(display, &damageEvent, &damageError) == 0 ||
      XTestQueryExtension(display, &xtest[0], &xtest[1], &xtest[2], &xtest[3]) == 0) {
    std::fprintf(stderr, "online_key_probe: the display lacks DAMAGE or XTEST\n");
    return 1;
  }
  XSetInputFocus(display, window, RevertToParent, CurrentTime);
  const Damage damage = XDamageCreate(display, window, XDamageReportNonEmpty);
  const KeyCode codes[2] = {XKeysymToKeycode(display, XK_6), XKeysymToKeycode(display, XK_4)};
  // Keys come a while apart at no fixed beat, so that they fall anywhere in the host's
  // frames and the guest's sleeps.
  std::mt19937 random(12345);
  std::uniform_int_distribution<int> gapMs(150, 300);
  std::vector<double> samples;
  int missed = 0;
  for (int i = 0; i < keys; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(gapMs(random)));
    XDamageSubtract(display, damage, None, None);
    XSync(display, False);
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
    }
    const std::vector<unsigned long> before = Pixels(display, window);
    const Clock::time_point pressed = Clock::now();
    XTestFakeKeyEvent(display, codes[i % 2], True, CurrentTime);
    XTestFakeKeyEvent(display, codes[i % 2], False, CurrentTime);
    XFlush(display);
    const Clock::time_point until = pressed + std::chrono::seconds(2);
    bool changed = false;
    while (!changed && AwaitDamage(display, damageEvent, until)) {
      const Clock::time_point drawn = Clock::now();
      XDamageSubtract(display, damage, None, None);
      if (Pixels(display, window) != before) {
        changed = true;
        samples.push_back(std::chrono::duration<double, std::milli>(drawn - pressed).count());
      }
    }
    if (!changed) ++missed;
  }
  XDamageDestroy(display, damage);
  XCloseDisplay(display);
  std::printf("online_%s_key_median_ms %.3f\n", tag.c_str(), Percentile(samples, 0.5));
  std::printf("online_%s_key_p95_ms %.3f\n", tag.c_str(), Percentile(samples, 0.95));
  std::printf("online_%s_key_samples %zu\n", tag.c_str(), samples.size());
  std::printf("online_%s_key_missed %d\n", tag.c_str(), missed);
  return samples.empty() ? 1 : 0;
}
