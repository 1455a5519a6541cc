// The browser platform: the game in a web page, built with emscripten. The picture goes to
// a canvas on the page's animation frames, keys come from the page's key events translated
// by the PC-keyboard table, the tone is a WebAudio square wave, and the clocks are the
// browser's local time and performance.now(). The game's blocking loops run unchanged:
// every wait yields to the browser (the build uses asyncify), and a key ends a wait at once.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "platform/platform.h"

struct EmscriptenKeyboardEvent;

namespace fd {

class WebPlatform final : public Platform {
 public:
  static constexpr Micros kPollMicros = 10;        // real time one empty key poll costs
  static constexpr Micros kSleepAhead = 5'000;     // polls sleep once this far ahead, us
  static constexpr Micros kCatchUpLimit = 20'000;  // a poll deadline further behind resets
  static constexpr Micros kCursorBlink = 133'500;  // the cursor's on or off time, us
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
  // Yields to the browser until the monotonic clock reaches `until` or a key arrives,
  // blinking the cursor meanwhile.
  void Sleep(Micros until);
  [[nodiscard]] static bool CursorOn(Micros now);
  // Converts the latest picture to the page's colours and hands it to the page.
  void Render(bool cursorOn);

  std::deque<KeyPress> arrived_;   // pressed since the game last took keys
  std::uint64_t keysArrived_ = 0;  // key presses since the start
  Micros pollDeadline_ = 0;        // where the empty polls' time has got to
  Micros toneEndsAt_ = 0;          // monotonic time the current tone ends
  Picture latest_;                 // the picture last presented
  std::uint64_t shownVersion_ = 0;
  bool shownCursor_ = false;
  std::vector<std::uint32_t> rgba_;  // the page's picture: kScreenWidth x kScreenHeight RGBA
};

}  // namespace fd
