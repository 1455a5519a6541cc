#include "platform/sdl/sdl_platform.h"
#include "app/game_keys.h"
#include "platform/polls_lead.h"
#include "platform/sdl/sdl_test_support.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace fd::test {
namespace {

// Waits, on another thread than the platform's, until the platform holds on a Pause (five
// seconds at most, so a platform that never holds fails the test instead of hanging it).
void WaitForPause(const SdlPlatform& platform) {
  for (int i = 0; i < 5000 && !platform.paused(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// The platform on SDL's dummy drivers, with key events put on SDL's queue by hand.
class SdlPlatformTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { UseDummyDrivers(); }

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

TEST_F(SdlPlatformTest, ARunOfPollsLastsItsTimeUnlessAKeyComes) {
  Sink sink;
  // With nothing arriving, the polls take their time: 10 microseconds each, less the
  // under-a-millisecond rest that the next polls carry.
  const Micros before = platform.Monotonic();
  EXPECT_EQ(platform.PollKeys(sink, 5000), 5000);
  EXPECT_GE(platform.Monotonic() - before, 49'000);
  EXPECT_TRUE(sink.keys.empty());
  // A key already read is the first poll's.
  PushKey(SDL_SCANCODE_S, KMOD_NONE);
  platform.WaitUntil(platform.Monotonic() + 30'000'000);  // reads it, and ends at once
  EXPECT_EQ(platform.PollKeys(sink, 10'001), 1);
  EXPECT_EQ(sink.keys, std::vector<KeyPress>{KeyPress::Char('s')});
  // A key that comes during a run of polls half an hour long ends it, however late the
  // keyboard's thread runs.
  sink.keys.clear();
  std::thread keyboard([] { PushKey(SDL_SCANCODE_A, KMOD_NONE); });
  const int made = platform.PollKeys(sink, 180'000'000);
  keyboard.join();
  EXPECT_GE(made, 1);
  EXPECT_LT(made, 180'000'000);
  EXPECT_EQ(sink.keys, std::vector<KeyPress>{KeyPress::Char('a')});
}

// A key that a platform in front of this one gave (the network guest's, through the host's
// platform) forgives the empty polls' lead as the window's own keys do, so the picture that
// shows it is not held back; with no key the picture waits for the polls' time.
TEST(SdlPlatformLeadTest, AKeyGivenInFrontEndsThePollsLeadAsTheWindowsOwnKeysDo) {
  UseDummyDrivers();
  {
    SdlPlatform platform(kPlayerKeys, kLongLeadPacing);
    const LeadOutcome after =
        PresentAfterLead(platform, 100'000'000, true, [&] { platform.Wake(); });
    EXPECT_FALSE(after.woken) << "the picture after a key given in front waited for the polls";
  }
  SdlPlatform platform(kPlayerKeys, kLongLeadPacing);
  const LeadOutcome after = PresentAfterLead(platform, 150'000, false, [&] { platform.Wake(); });
  EXPECT_GE(after.presentedAfter, 140'000) << "the polls' time was not slept off";
}

TEST_F(SdlPlatformTest, ClosingTheWindowDuringARunOfPollsEndsTheProgram) {
  std::thread window([] {
    SDL_Event e{};
    e.type = SDL_QUIT;
    SDL_PushEvent(&e);
  });
  Sink sink;
  EXPECT_THROW(static_cast<void>(platform.PollKeys(sink, 180'000'000)), ProgramEnd);
  window.join();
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

TEST_F(SdlPlatformTest, TheSpeakerRestsWhileNothingSounds) {
  ASSERT_TRUE(platform.hasSound());
  // Open and paused from the start; a tone makes it play, and its first samples are
  // rendered within a few buffers.
  EXPECT_FALSE(platform.soundRunning());
  platform.StartTone(50, 20'000);
  EXPECT_TRUE(platform.soundRunning());
  // Once the tone has died away the device is paused (on a loaded machine the audio
  // thread may take a while to render it), and after a longer silence closed.
  const Micros giveUp = platform.Monotonic() + 30'000'000;
  while (platform.soundRunning() && platform.Monotonic() < giveUp) {
    platform.WaitUntil(platform.Monotonic() + 20'000);
  }
  EXPECT_GE(platform.toneRenderedAt(), 0);
  EXPECT_FALSE(platform.soundRunning());
  EXPECT_TRUE(platform.soundOpen());
  platform.WaitUntil(platform.Monotonic() + 3'200'000);
  EXPECT_FALSE(platform.soundOpen());
  // The next tone opens it again and plays. The tone is long, so opening the device, which
  // may take a while on a loaded machine, cannot outlast it.
  platform.StartTone(50, 30'000'000);
  EXPECT_TRUE(platform.soundOpen());
  EXPECT_TRUE(platform.soundRunning());
  EXPECT_TRUE(platform.ToneSounding());
  platform.StopTone();
}

TEST_F(SdlPlatformTest, PauseHoldsUntilTheNextKeyWhichTheGameNeverSees) {
  ASSERT_EQ(platform.title(), "Forest Duel");
  PushKey(SDL_SCANCODE_X, KMOD_NONE);  // read before the Pause: the game gets it
  PushKey(SDL_SCANCODE_PAUSE, KMOD_NONE);
  std::string pausedTitle;
  std::thread keyboard([this, &pausedTitle] {
    WaitForPause(platform);
    pausedTitle = platform.title();
    // Neither a modifier, a repeat of a held key, the Pause key again nor the window's own
    // keys end the hold; the next real key does, and the keys after it are the game's.
    PushKey(SDL_SCANCODE_LSHIFT, KMOD_LSHIFT);
    PushKey(SDL_SCANCODE_Q, KMOD_NONE, 1);
    PushKey(SDL_SCANCODE_PAUSE, KMOD_NONE);
    PushKey(SDL_SCANCODE_F11, KMOD_NONE);
    PushKey(SDL_SCANCODE_A, KMOD_NONE);
    PushKey(SDL_SCANCODE_B, KMOD_NONE);
  });
  const std::vector<KeyPress> keys = Take();
  keyboard.join();
  EXPECT_EQ(pausedTitle, "Forest Duel - Paused");
  EXPECT_EQ(keys, (std::vector<KeyPress>{KeyPress::Char('x'), KeyPress::Char('b')}));
  EXPECT_FALSE(platform.paused());
  EXPECT_EQ(platform.title(), "Forest Duel");
  EXPECT_TRUE(platform.fullscreen());  // F11 worked during the hold
  // Ctrl+Pause is Break, which the game gets, and holds nothing.
  PushKey(SDL_SCANCODE_PAUSE, KMOD_LCTRL);
  EXPECT_EQ(Take(), std::vector<KeyPress>{KeyPress::Break()});
}

TEST_F(SdlPlatformTest, APauseInsideAnEmptyPollHoldsThePollsToo) {
  PushKey(SDL_SCANCODE_PAUSE, KMOD_NONE);
  std::atomic<bool> held{false};
  std::thread keyboard([this, &held] {
    WaitForPause(platform);
    held = true;
    PushKey(SDL_SCANCODE_SPACE, KMOD_NONE);
  });
  // Polls read the event queue every couple of milliseconds; one of them finds the Pause
  // and holds there, and none of them is given the key that resumed.
  Sink sink;
  const Micros until = platform.Monotonic() + 5'000'000;
  while (!held && platform.Monotonic() < until) platform.TakeKeys(sink, KeyAsk::kPoll);
  keyboard.join();
  for (int i = 0; i < 1000; ++i) platform.TakeKeys(sink, KeyAsk::kPoll);
  EXPECT_TRUE(held);
  EXPECT_TRUE(sink.keys.empty());
}

TEST(SdlPlatformNumLockTest, KeypadDigitsWithNumLockOffSayItInTheTitleForAWhile) {
  UseDummyDrivers();
  const std::string hint = "Forest Duel - Num Lock is off, so the keypad is off";
  const struct {
    SDL_Scancode code;
    Uint16 mod;
    bool hints;
  } kCases[] = {
      {SDL_SCANCODE_KP_8, KMOD_NUM, false},        // a digit with Num Lock on
      {SDL_SCANCODE_KP_DIVIDE, KMOD_NONE, false},  // the same with Num Lock on or off
      {SDL_SCANCODE_KP_ENTER, KMOD_NONE, false},
      {SDL_SCANCODE_UP, KMOD_NONE, false},  // the cursor keys beside the keypad
      {SDL_SCANCODE_8, KMOD_NONE, false},
      {SDL_SCANCODE_KP_8, KMOD_NONE, true},
      {SDL_SCANCODE_KP_0, KMOD_SHIFT, true},
      {SDL_SCANCODE_KP_PERIOD, KMOD_NONE, true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(SDL_GetScancodeName(c.code));
    SdlPlatform platform{kPlayerKeys};
    ASSERT_EQ(platform.title(), "Forest Duel");
    PushKey(c.code, c.mod);
    Sink sink;
    platform.TakeKeys(sink, KeyAsk::kLine);
    EXPECT_EQ(sink.keys.size(), 1U);  // the key still goes to the game, which ignores it
    EXPECT_EQ(platform.title(), c.hints ? hint : "Forest Duel");
  }
  // The hint runs out by itself, while the program waits. It runs from when the key was
  // read, which lies between the push and the end of the wait that read it; the title is
  // read before the clock, so a reading before the earliest end must still show the hint.
  SdlPlatform platform{kPlayerKeys};
  const Micros pushed = platform.Monotonic();
  PushKey(SDL_SCANCODE_KP_2, KMOD_NONE);
  platform.WaitUntil(platform.Monotonic() + 1000);
  const Micros read = platform.Monotonic();
  platform.WaitUntil(pushed + SdlPlatform::kNumLockHint - 500'000);
  const std::string during = platform.title();
  if (platform.Monotonic() < pushed + SdlPlatform::kNumLockHint) {
    EXPECT_EQ(during, hint);
  }
  platform.WaitUntil(read + SdlPlatform::kNumLockHint + 1000);
  EXPECT_EQ(platform.title(), "Forest Duel");
}

TEST_F(SdlPlatformTest, FrontEndsSetTheTitleThePlatformsNotesDecorate) {
  platform.SetTitle("Forest Duel - against the computer");
  EXPECT_EQ(platform.title(), "Forest Duel - against the computer");
  PushKey(SDL_SCANCODE_KP_4, KMOD_NONE);
  PushKey(SDL_SCANCODE_PAUSE, KMOD_NONE);
  std::string pausedTitle;
  std::thread keyboard([this, &pausedTitle] {
    WaitForPause(platform);
    pausedTitle = platform.title();
    PushKey(SDL_SCANCODE_A, KMOD_NONE);
  });
  (void)Take();
  keyboard.join();
  EXPECT_EQ(pausedTitle,
            "Forest Duel - against the computer - Paused - Num Lock is off, so the keypad is off");
  EXPECT_EQ(platform.title(),
            "Forest Duel - against the computer - Num Lock is off, so the keypad is off");
}

}  // namespace
}  // namespace fd::test
