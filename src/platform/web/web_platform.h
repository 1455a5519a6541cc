// The browser platform: the game in a web page, built with emscripten. A picture that looks
// different from the one shown goes to the page's 640 x 200 canvas on its next animation
// frame (the browser enlarges it); the blinking cursor is a small element over the canvas
// that the page blinks itself. Keys come from the page's key events translated by the
// PC-keyboard table, the tone is a WebAudio square wave, and the clocks are the browser's
// local time and performance.now(). The game's blocking loops run unchanged: every wait
// yields to the browser (the build uses asyncify), and a key ends a wait at once. The Pause
// key holds the program until the next key, and the page's caption says so.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "platform/platform.h"

struct EmscriptenKeyboardEvent;

namespace fd {

class WebPlatform final : public Platform {
 public:
  static constexpr Micros kPollCost = 10;   // real time one empty key poll costs, us
  static constexpr int kPollsPerLook = 50;  // empty polls per look at the clock
  // Empty polls sleep once their deadline is this far ahead (us); a new picture pays off
  // what is left before it is shown (kFramePaceSlack and more: a browser's timers wait at
  // least 4 ms once nested), so frames keep their pace. Each sleep costs the browser a task,
  // so the step is longer than a frame's polls (about 100 ms): an idle frame sleeps once,
  // when its picture comes. A key wakes a sleep at once.
  static constexpr Micros kSleepAhead = 150'000;
  static constexpr Micros kFramePaceSlack = 4'000;
  // A poll deadline up to this far behind (us) is caught up by polls that do not sleep,
  // since a browser's timers fire a little late; further behind it starts again from now.
  static constexpr Micros kLateSlack = 20'000;
  // The cursor's on or off time, us: the PC's blinked once every 16 display frames.
  static constexpr Micros kCursorBlink = 133'500;
  static constexpr Micros kHintMicros = 4'000'000;  // how long the caption shows a hint
  // The page's captions: as it opens, while Pause holds the program, and for a while after
  // a keypad key came with Num Lock off.
  static constexpr const char* kTitle = "Forest Duel";
  static constexpr const char* kPausedTitle = "Forest Duel - Paused";
  static constexpr const char* kNumLockTitle =
      "Forest Duel - Num Lock is off, so the keypad is off";
  // The line left on the blank text screen once the program has ended.
  static constexpr const char* kEndedLine = "The program has ended. Reload the page to play again.";

  WebPlatform();            // starts listening to the page's keys
  ~WebPlatform() override;  // stops listening and silences the tone
  WebPlatform(const WebPlatform&) = delete;
  WebPlatform& operator=(const WebPlatform&) = delete;

  void Present(const Picture& picture) override;
  void TakeKeys(KeySink& sink, KeyAsk ask) override;
  void WaitUntil(Micros deadline) override;
  void StartTone(int hz, Micros duration) override;
  void StopTone() override;
  [[nodiscard]] bool ToneSounding() override;
  [[nodiscard]] TimeOfDay LocalTime() override;
  [[nodiscard]] Micros Monotonic() override;

 private:
  static int OnKeyDown(int eventType, const EmscriptenKeyboardEvent* event, void* self);
  // Yields to the browser until the monotonic clock reaches `until` or a key arrives; while
  // Pause holds the program, until the key that ends the hold. A poll's sleep (`roundDown`)
  // may end up to a millisecond early; a wait's never does.
  void Sleep(Micros until, bool roundDown);
  // Hands the page the picture if it looks different from the one it shows.
  void ShowIfChanged(const Picture& picture);
  void ShowCursor(const Picture& picture);

  std::deque<KeyPress> arrived_;        // pressed since the game last took keys
  std::uint64_t keysArrived_ = 0;       // key presses since the start
  bool paused_ = false;                 // Pause holds the program
  Micros pollDeadline_ = 0;             // where the empty polls' time has got to
  int emptyPolls_ = 0;                  // empty polls since the last look at the clock
  Micros toneEndsAt_ = 0;               // monotonic time the current tone ends
  std::uint64_t presentedVersion_ = 0;  // the version of the picture last presented
  bool presentedAny_ = false;
  // What the page shows: the colour numbers and what colour 0 shows as (-1: nothing yet).
  std::vector<std::uint8_t> shownPixels_;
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
