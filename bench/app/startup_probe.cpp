// startup_probe TIMEOUT-MS PROGRAM [ARGUMENTS...]: starts the program and times how long
// it takes until its window, named "Forest Duel", shows something other than black in its
// top eighth (where the briefing's first text rows are). Prints "startup_ms N", "pid N" and
// "window 0xN" and leaves the program running; on a timeout it ends the program and exits
// with 1. Needs an X display with no compositing (Xvfb), where the window's pixels can be
// read back.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

int IgnoreErrors(Display* /*display*/, XErrorEvent* /*event*/) {
  return 0;  // a window that went away between two requests
}

// The first top-level window named "Forest Duel" that is mapped, or 0.
Window FindWindow(Display* display) {
  Window root = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) == 0) {
    return 0;
  }
  Window found = 0;
  for (unsigned i = 0; i < count && found == 0; ++i) {
    char* name = nullptr;
    if (XFetchName(display, children[i], &name) != 0 && name != nullptr) {
      XWindowAttributes attributes{};
      if (std::strcmp(name, "Forest Duel") == 0 &&
          XGetWindowAttributes(display, children[i], &attributes) != 0 &&
          attributes.map_state == IsViewable) {
        found = children[i];
      }
      XFree(name);
    }
  }
  if (children != nullptr) XFree(children);
  return found;
}

// Whether the window's top eighth holds a pixel that is not black.
bool ShowsSomething(Display* display, Window window) {
  XWindowAttributes attributes{};
  if (XGetWindowAttributes(display, window, &attributes) == 0 || attributes.width <= 0) {
    return false;
  }
  const auto width = static_cast<unsigned>(attributes.width);
  const auto height = static_cast<unsigned>(std::max(1, attributes.height / 8));
  XImage* image = XGetImage(display, window, 0, 0, width, height, AllPlanes, ZPixmap);
  if (image == nullptr) return false;
  const unsigned long colourBits = image->red_mask | image->green_mask | image->blue_mask;
  bool lit = false;
  for (int y = 0; y < image->height && !lit; ++y) {
    for (int x = 0; x < image->width; ++x) {
      if ((XGetPixel(image, x, y) & colourBits) != 0) {
        lit = true;
        break;
      }
    }
  }
  XDestroyImage(image);
  return lit;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: startup_probe TIMEOUT-MS PROGRAM [ARGUMENTS...]\n");
    return 2;
  }
  const long timeoutMs = std::strtol(argv[1], nullptr, 10);
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "startup_probe: no display\n");
    return 1;
  }
  XSetErrorHandler(&IgnoreErrors);

  const Clock::time_point start = Clock::now();
  const pid_t pid = fork();
  if (pid < 0) {
    std::perror("startup_probe: fork");
    return 1;
  }
  if (pid == 0) {
    // The program's output goes elsewhere, so that whoever reads ours sees its end here.
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) dup2(null, STDOUT_FILENO);
    execvp(argv[2], argv + 2);
    std::perror("startup_probe: exec");
    _exit(127);
  }

  const Clock::time_point deadline = start + std::chrono::milliseconds(timeoutMs);
  Window window = 0;
  while (Clock::now() < deadline) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) {
      std::fprintf(stderr, "startup_probe: the program ended before showing anything\n");
      return 1;
    }
    // Looked up afresh each time: SDL may replace its first window with another one.
    window = FindWindow(display);
    if (window != 0 && ShowsSomething(display, window)) {
      const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
      std::printf("startup_ms %.3f\npid %d\nwindow 0x%lx\n", ms, static_cast<int>(pid), window);
      XCloseDisplay(display);
      return 0;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  std::fprintf(stderr, "startup_probe: nothing shown within %ld ms\n", timeoutMs);
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  XCloseDisplay(display);
  return 1;
}
