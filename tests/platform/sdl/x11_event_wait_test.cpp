// The platform's sleep on a real X display, run by the end-to-end test under Xvfb
// (scripts/test.d/xvfb-window): for each way an event can be waiting when the sleep begins,
// the sleep ends with the event in SDL's queue. SDL's timed look is made endless here, so a
// sleep that misses an event lasts its whole 30 s and the test fails rather than passing
// late.
// gtest first: Xlib's macros (None, Bool, Status) would break its templates.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <limits>
#include <memory>
#include <thread>

#include "platform/sdl/event_wait.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace fd::test {
namespace {

constexpr int kLongSleepMs = 30'000;

class X11EventWaitTest : public ::testing::Test {
 protected:
  // The keyboard's connection stays open across the tests: an X server that saw its last
  // client go resets itself, and refuses the next test's connection meanwhile.
  static void SetUpTestSuite() { keyboard_ = XOpenDisplay(nullptr); }
  static void TearDownTestSuite() {
    if (keyboard_ != nullptr) XCloseDisplay(keyboard_);
    keyboard_ = nullptr;
  }

  void SetUp() override {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs an X display";
    ASSERT_NE(keyboard_, nullptr) << "cannot open the display";
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    window_ = SDL_CreateWindow("event wait", 0, 0, 64, 64, SDL_WINDOW_SHOWN);
    ASSERT_NE(window_, nullptr) << SDL_GetError();
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    ASSERT_EQ(SDL_GetWindowWMInfo(window_, &info), SDL_TRUE);
    ASSERT_EQ(info.subsystem, SDL_SYSWM_X11);
    sdlDisplay_ = info.info.x11.display;
    xWindow_ = info.info.x11.window;
    wait_ = std::make_unique<EventWait>(window_, std::numeric_limits<Uint64>::max());
    ASSERT_TRUE(wait_->direct());
    // What the window's opening brought is read and dropped; the last sleep finds the
    // connection quiet.
    for (int i = 0; i < 5; ++i) {
      wait_->Sleep(20);
      SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
    wait_->Sleep(1);
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  }
  void TearDown() override {
    wait_.reset();
    if (window_ != nullptr) SDL_DestroyWindow(window_);
    SDL_Quit();
  }

  // Sends the window a press of A from another connection, and waits until the server has
  // handed it on: it is then on the window's connection, unread.
  void PressA() {
    XKeyEvent key{};
    key.type = KeyPress;
    key.display = keyboard_;
    key.window = xWindow_;
    key.root = DefaultRootWindow(keyboard_);
    key.time = CurrentTime;
    key.same_screen = True;
    key.keycode = XKeysymToKeycode(keyboard_, XK_a);
    XSendEvent(keyboard_, xWindow_, True, KeyPressMask, reinterpret_cast<XEvent*>(&key));
    XSync(keyboard_, False);
  }

  // Sleeps until the press of A is in SDL's queue, 30 s at most; whether it came.
  bool SleepUntilA() {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLongSleepMs);
    while (std::chrono::steady_clock::now() < end) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          end - std::chrono::steady_clock::now());
      wait_->Sleep(static_cast<int>(left.count()) + 1);
      SDL_Event event;
      while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
        if (event.type == SDL_KEYDOWN && event.key.keysym.scancode == SDL_SCANCODE_A) return true;
      }
    }
    return false;
  }

  SDL_Window* window_ = nullptr;
  Display* sdlDisplay_ = nullptr;
  Window xWindow_ = 0;
  static Display* keyboard_;
  std::unique_ptr<EventWait> wait_;
};

Display* X11EventWaitTest::keyboard_ = nullptr;

TEST_F(X11EventWaitTest, AKeyOnTheConnectionWhenTheSleepBeginsEndsIt) {
  PressA();
  EXPECT_TRUE(SleepUntilA());
}

TEST_F(X11EventWaitTest, AKeyThatComesDuringTheSleepEndsIt) {
  std::thread keyboard([this] { PressA(); });
  EXPECT_TRUE(SleepUntilA());
  keyboard.join();
}

// A round trip on the window's connection (here an XSync; in SDL a window's query) reads
// the key out of the socket into Xlib's queue, where no sleep on the socket sees it.
TEST_F(X11EventWaitTest, AKeyReadInDuringARoundTripEndsTheSleep) {
  PressA();
  XSync(sdlDisplay_, False);
  EXPECT_TRUE(SleepUntilA());
}

TEST_F(X11EventWaitTest, ARingOrAnEventAlreadyQueuedEndsTheSleep) {
  const auto slept = [this] {
    const auto start = std::chrono::steady_clock::now();
    wait_->Sleep(kLongSleepMs);
    return std::chrono::steady_clock::now() - start;
  };
  wait_->Ring();  // before the sleep: the next one ends at once
  EXPECT_LT(slept(), std::chrono::milliseconds(kLongSleepMs));
  std::thread ringer([this] { wait_->Ring(); });
  EXPECT_LT(slept(), std::chrono::milliseconds(kLongSleepMs));
  ringer.join();
  SDL_Event pushed{};
  pushed.type = SDL_USEREVENT;
  ASSERT_EQ(SDL_PushEvent(&pushed), 1);
  EXPECT_LT(slept(), std::chrono::milliseconds(kLongSleepMs));
  EXPECT_EQ(SDL_PeepEvents(&pushed, 1, SDL_GETEVENT, SDL_USEREVENT, SDL_USEREVENT), 1);
}

}  // namespace
}  // namespace fd::test
