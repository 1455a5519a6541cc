#include "platform/sdl/sdl_platform.h"
#include "game/player_keys.h"
#include "platform/sdl/environment_rig.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace fd {
namespace {

class Sink final : public KeySink {
 public:
  [[nodiscard]] bool Empty() const override { return keys.empty(); }
  void Push(KeyPress key) override {
    if (keys.size() < 15) keys.push_back(key);
  }
  std::vector<KeyPress> keys;
};

// The platform on SDL's dummy drivers, with key events put on SDL's queue by hand.
class SdlPlatformTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    fd::rig::SetEnvironment("SDL_VIDEODRIVER", "dummy");
    fd::rig::SetEnvironment("SDL_AUDIODRIVER", "dummy");
  }

  static void PushKey(SDL_Scancode code, Uint16 mod, Uint8 repeat = 0) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.state = SDL_PRESSED;
    e.key.repeat = repeat;
    e.key.keysym.scancode = code;
    e.key.keysym.mod = mod;
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
  }

  std::vector<KeyPress> Take() {
    Sink sink;
    platform.TakeKeys(sink, KeyAsk::kLine);
    return sink.keys;
  }

  SdlPlatform platform{kPlayerKeys};
};

TEST_F(SdlPlatformTest, KeyEventsArriveAsPcKeyPresses) {
  PushKey(SDL_SCANCODE_Z, KMOD_CAPS);
  PushKey(SDL_SCANCODE_GRAVE, KMOD_NONE);
  PushKey(SDL_SCANCODE_KP_8, KMOD_NUM);
  PushKey(SDL_SCANCODE_KP_8, KMOD_NONE);
  PushKey(SDL_SCANCODE_KP_DIVIDE, KMOD_NONE);
  PushKey(SDL_SCANCODE_C, KMOD_LCTRL);
  PushKey(SDL_SCANCODE_LSHIFT, KMOD_LSHIFT);  // gives nothing
  PushKey(SDL_SCANCODE_UP, KMOD_NONE);
  PushKey(SDL_SCANCODE_PAUSE, KMOD_RCTRL);
  PushKey(SDL_SCANCODE_Q, KMOD_RALT);
  PushKey(SDL_SCANCODE_A, KMOD_NONE, 1);  // typematic repeats count as presses
  PushKey(SDL_SCANCODE_A, KMOD_NONE, 1);
  const std::vector<KeyPress> expected = {
      KeyPress::Char('Z'),      KeyPress::Char('`'), KeyPress::Char('8'),
      KeyPress::Extended(0x48), KeyPress::Char('/'), KeyPress::Char(3),
      KeyPress::Extended(0x48), KeyPress::Break(),   KeyPress::Extended(0x10),
      KeyPress::Char('a'),      KeyPress::Char('a')};
  EXPECT_EQ(Take(), expected);
  EXPECT_TRUE(Take().empty());
}

TEST_F(SdlPlatformTest, AltEnterAndF11SwitchFullscreenAndReachNoGame) {
  ASSERT_FALSE(platform.fullscreen());
  PushKey(SDL_SCANCODE_RETURN, KMOD_LALT);
  EXPECT_TRUE(Take().empty());
  EXPECT_TRUE(platform.fullscreen());
  PushKey(SDL_SCANCODE_F11, KMOD_NONE);
  PushKey(SDL_SCANCODE_F11, KMOD_NONE, 1);  // a held key switches once
  EXPECT_TRUE(Take().empty());
  EXPECT_FALSE(platform.fullscreen());
  PushKey(SDL_SCANCODE_RETURN, KMOD_NONE);  // Enter alone is the game's
  EXPECT_EQ(Take(), std::vector<KeyPress>{KeyPress::Char(13)});
}

TEST_F(SdlPlatformTest, MoreThanFifteenPendingPressesAreDropped) {
  for (int i = 0; i < 20; ++i) PushKey(SDL_SCANCODE_X, KMOD_NONE);
  EXPECT_EQ(Take().size(), 15U);
}

TEST_F(SdlPlatformTest, AKeyEndsAWaitAtOnce) {
  PushKey(SDL_SCANCODE_S, KMOD_NONE);
  const Micros deadline = platform.Monotonic() + 30'000'000;
  platform.WaitUntil(deadline);
  EXPECT_LT(platform.Monotonic(), deadline);
  EXPECT_EQ(Take(), std::vector<KeyPress>{KeyPress::Char('s')});
  // With nothing arriving, the wait lasts until the deadline.
  const Micros shortDeadline = platform.Monotonic() + 20'000;
  platform.WaitUntil(shortDeadline);
  EXPECT_GE(platform.Monotonic(), shortDeadline);
}

TEST_F(SdlPlatformTest, ClosingTheWindowEndsTheProgram) {
  SDL_Event e{};
  e.type = SDL_QUIT;
  SDL_PushEvent(&e);
  // Key polls read the event queue every few milliseconds, so one of a stretch of empty
  // polls ends the program.
  Sink sink;
  try {
    for (int i = 0; i < 1'000'000; ++i) platform.TakeKeys(sink, KeyAsk::kPoll);
    FAIL() << "no ProgramEnd";
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.why, ProgramEnd::Why::kEnded);
    EXPECT_EQ(end.exitCode, 0);
  }
  // And any later call ends it too.
  EXPECT_THROW(platform.WaitUntil(platform.Monotonic() + 1000), ProgramEnd);
}

TEST_F(SdlPlatformTest, ShowsAPictureOnlyWhenItChanged) {
  (void)Take();  // the window's own events
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(kScreenWidth * kScreenHeight), 0);
  Picture p;
  p.pixels = pixels.data();
  p.version = 1;
  platform.Present(p);
  platform.WaitUntil(platform.Monotonic() + 40'000);  // shows it if it was held back
  const std::int64_t first = platform.framesShown();
  EXPECT_GE(first, 1);
  for (int i = 0; i < 100; ++i) platform.Present(p);
  EXPECT_EQ(platform.framesShown(), first);
  // A new version that looks the same costs no drawing.
  p.version = 2;
  platform.Present(p);
  platform.WaitUntil(platform.Monotonic() + 40'000);
  EXPECT_EQ(platform.framesShown(), first);
  // A changed picture is shown, at most once a refresh: two changes in a row give one
  // drawing now and the newest picture a refresh later.
  pixels[0] = 4;
  p.version = 3;
  const Micros before = platform.Monotonic();
  platform.Present(p);
  pixels[1] = 4;
  p.version = 4;
  platform.Present(p);
  const Micros between = platform.Monotonic() - before;
  const std::int64_t afterTwo = platform.framesShown();
  // On a loaded machine the two calls may lie a whole refresh apart, and then both may show.
  if (between < 16'000) {
    EXPECT_LE(afterTwo, first + 1);
  }
  platform.WaitUntil(platform.Monotonic() + 40'000);
  EXPECT_EQ(platform.framesShown(), first + 2);
}

TEST_F(SdlPlatformTest, ToneSoundsForItsDuration) {
  EXPECT_FALSE(platform.ToneSounding());
  platform.StartTone(50, 1'000'000);
  EXPECT_TRUE(platform.ToneSounding());
  platform.StopTone();
  EXPECT_FALSE(platform.ToneSounding());
  platform.StartTone(50, 20'000);
  const Micros end = platform.Monotonic() + 20'000;
  platform.WaitUntil(end + 1000);
  EXPECT_FALSE(platform.ToneSounding());
}

}  // namespace
}  // namespace fd
