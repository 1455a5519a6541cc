// The browser platform: the game in a web page, built with emscripten. A picture that looks
// different from the one shown goes to the page's 640 x 200 canvas on its next animation
// frame (the browser enlarges it); the blinking cursor is a small element over the canvas
// that the page blinks itself. Keys come from the page's key events translated by the
// PC-keyboard table, the tone is a WebAudio square wave, and the clocks are the browser's
// local time and performance.now(). The game's blocking loops run unchanged: every wait
// yields to the browser (the build uses asyncify), and a key ends a wait at once, as does
// the page's Module.fdWakeUp() (a datagram that came, say). The Pause key holds the program
// until the next key, and the page's caption says so. On a touch screen the program may
// show an on-screen pad whose buttons give a player's keys.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <vector>

#include "platform/platform.h"
#include "platform/players.h"
#include "platform/poll_pacer.h"
#include "platform/shown_pixels.h"

struct EmscriptenKeyboardEvent;

namespace fd {

class WebPlatform final : public Platform {
 public:
  // The empty polls' pace. Each sleep costs the browser a task, so the polls sleep only
  // once they are further ahead than a frame's polls (10,001, about 100 ms): an idle frame
  // sleeps once, when its picture comes, and a key wakes the sleep at once. A browser's
  // timers fire a little late, so a deadline up to 20 ms behind is caught up by polls that
  // do not sleep, and wait at least 4 ms once nested, so a frame sleeps off no less.
  static constexpr PollPacing kPacing{.pollCost = 10,
                                      .pollsPerLook = 50,
                                      .sleepAhead = 150'000,
                                      .lateSlack = 20'000,
                                      .frameSlack = 4'000};
  // Notes the page's caption adds to its title: while Pause holds the program, and for
  // kNumLockHint (us) after a keypad digit came with Num Lock off.
  static constexpr const char* kPausedNote = "Paused";
  static constexpr const char* kNumLockNote = "Num Lock is off, so the keypad is off";
  static constexpr Micros kNumLockHint = 4'000'000;
  static constexpr Micros kIdleLineWait = 60'000'000;  // the line reader's sleep, microseconds
  // The line left on the blank text screen once the program has ended.
  static constexpr const char* kEndedLine = "The program has ended. Play again starts a new one.";

  WebPlatform();            // starts listening to the page's keys
  ~WebPlatform() override;  // stops listening and silences the tone
  WebPlatform(const WebPlatform&) = delete;
  WebPlatform& operator=(const WebPlatform&) = delete;

  // The on-screen pad's buttons: a player's nine actions, in the input layer's order, and
  // Enter.
  static constexpr int kPadButtons = 10;
  // Shows the on-screen pad on a touch screen; its buttons give these key presses, as if
  // typed (a held button repeats as a held key does).
  void ShowPad(const std::array<KeyPress, kPadButtons>& keys);
  // The pad's key presses for one player of the table.
  [[nodiscard]] static std::array<KeyPress, kPadButtons> PadKeys(const PlayerKeys& keys,
                                                                 int player);
  // A button of the pad went down; called by the page.
  void PadPressed(int button);

  void Present(const Picture& picture) override;
  void TakeKeys(KeySink& sink, KeyAsk ask) override;
  // The polls' time in one sleep (a key ends it), as every turn given back to the browser
  // costs it a task and the program a rewound stack.
  int PollKeys(KeySink& sink, int polls) override;
  void WaitUntil(Micros deadline) override;
  // A key ends every sleep at once and the page blinks the cursor itself, so the line
  // reader needs no wakes of its own: each would cost the browser a task.
  [[nodiscard]] Micros LineWait() override { return kIdleLineWait; }
  void StartTone(int hz, Micros duration) override;
  void StopTone() override;
  [[nodiscard]] bool ToneSounding() override;
  [[nodiscard]] TimeOfDay LocalTime() override;
  [[nodiscard]] Micros Monotonic() override;

 private:
  static int OnKeyDown(int eventType, const EmscriptenKeyboardEvent* event, void* self);
  void Arrived(KeyPress key);
  // Yields to the browser until the monotonic clock reaches `until` or a key arrives; while
  // Pause holds the program, until the key that ends the hold. A poll's sleep (`roundDown`)
  // may end up to a millisecond early; a wait's never does.
  void Sleep(Micros until, bool roundDown);
  // Hands the page the picture if it looks different from the one it shows.
  void ShowIfChanged(const Picture& picture);
  void ShowCursor(const Picture& picture);

  std::deque<KeyPress> arrived_;  // pressed since the game last took keys
  std::array<KeyPress, kPadButtons> padKeys_{};
  std::uint64_t keysArrived_ = 0;  // key presses since the start
  bool paused_ = false;            // Pause holds the program
  PollPacer pacer_;
  Micros toneEndsAt_ = 0;               // monotonic time the current tone ends
  std::uint64_t presentedVersion_ = 0;  // the version of the picture last presented
  bool presentedAny_ = false;
  // What the page shows: the colour numbers and what colour 0 shows as (-1: nothing yet).
  ShownPixels shownPixels_;
  int shownBackground_ = -1;
  // The cursor the page shows: its top left pixel and its colour, or none.
  struct Cursor {
    bool shown = false;
    int x = 0;  // pixels
    int y = 0;  // pixels
    std::uint32_t rgb = 0;
    friend bool operator==(const Cursor&, const Cursor&) = default;
  };
  Cursor shownCursor_;
  std::vector<std::uint32_t> rgba_;  // the page's picture: kScreenWidth x kScreenHeight RGBA
};

}  // namespace fd
