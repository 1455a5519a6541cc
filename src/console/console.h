// The console: the one object through which the game reaches the screen, the keyboard, the
// speaker, the clock and the random numbers. It owns those services and stands on a
// Platform; the game never sees which platform that is.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "console/draw.h"
#include "console/keyboard.h"
#include "console/random.h"
#include "console/screen.h"
#include "console/tone.h"
#include "platform/platform.h"

namespace fd {

class Console {
 public:
  static constexpr int kMaxLineLength = 255;  // characters ReadLine keeps
  static constexpr int kBeepHz = 800;
  static constexpr int kBeepTicks = 2;
  static constexpr Micros kBreakPause = 500'000;  // before "any key" is awaited

  explicit Console(Platform& platform);

  // Screen and drawing.
  void SetGraphicsScreen() { screen_.SetGraphicsScreen(); }
  void ClearScreen() { screen_.ClearScreen(); }
  void SetColours(int fg, std::optional<int> bg = std::nullopt) { screen_.SetColours(fg, bg); }
  void MoveCursor(int row, int column) { screen_.MoveCursor(row, column); }
  void PrintText(std::string_view text, EndLine end) { screen_.PrintText(text, end); }
  void PrintNumber(int n, EndLine end) { screen_.PrintNumber(n, end); }
  void DrawLine(int x1, int y1, int x2, int y2, int c) { fd::DrawLine(screen_, x1, y1, x2, y2, c); }
  void DrawBox(int x1, int y1, int x2, int y2, int c) { fd::DrawBox(screen_, x1, y1, x2, y2, c); }
  void FillBox(int x1, int y1, int x2, int y2, int c) { fd::FillBox(screen_, x1, y1, x2, y2, c); }
  void DrawCircle(int x, int y, int r, int c) { fd::DrawCircle(screen_, x, y, r, c); }
  void FloodFill(int x, int y, int paint) { fd::FloodFill(screen_, x, y, paint); }
  void SetPixel(int x, int y, int c) { fd::SetPixel(screen_, x, y, c); }

  // Keyboard. PollKey never waits: empty if no key is waiting, else the oldest key as one
  // character, or code 0 then its scan code. Ctrl-Break yields nothing.
  std::string PollKey();
  // Up to `polls` PollKey calls in a row, stopping at the first that finds a key: the key
  // (empty if none came) and how many polls were made, the last included. The platform
  // makes the empty polls in one call, so a frame's ten thousand cost one wait.
  struct PolledKey {
    std::string key;
    int polls = 0;
  };
  PolledKey PollKeyWithin(int polls);
  // Prints the prompt exactly and reads a line with echo and editing. A line with a comma
  // outside double quotes, or text after a closing quote, is asked for again after
  // "Redo from start". Ctrl-C or Ctrl-Break ends the program.
  std::string ReadLine(std::string_view prompt);

  // Speaker: hz for ticks of 1/18.2 s; waits for an earlier tone, then returns at once.
  void PlayTone(int hz, int ticks) { tone_.PlayTone(hz, ticks); }

  // Clock and chance.
  [[nodiscard]] float SecondsSinceMidnight();
  float ReseededUniform();
  int RandomDraw(int n);  // 1..n

  // Stops any tone, puts back the start-up text screen and ends the program with code 0,
  // by throwing ProgramEnd up to main.
  [[noreturn]] void EndProgram();

  Screen& screen() { return screen_; }
  [[nodiscard]] const Screen& screen() const { return screen_; }
  Keyboard& keyboard() { return keyboard_; }
  Random& random() { return random_; }

  // Everything the console holds, to take it back to a moment it passed (a replay going
  // back to a frame it has shown): the screen, the key queue, the generator, the tone's end.
  struct Saved {
    Screen screen;
    Keyboard keyboard;
    Random random;
    std::uint64_t polledVersion = 0;
    Micros toneEndsAt = 0;  // microseconds, on the platform's monotonic clock
  };
  [[nodiscard]] Saved Save() const {
    return {screen_, keyboard_, random_, polledVersion_, tone_.endsAt()};
  }
  void Restore(const Saved& saved) {
    screen_ = saved.screen;
    keyboard_ = saved.keyboard;
    random_ = saved.random;
    polledVersion_ = saved.polledVersion;
    tone_.SetEndsAt(saved.toneEndsAt);
  }

 private:
  // Waits in the line reader until a key is in the queue, showing the picture meanwhile.
  KeyPress AwaitKey();
  [[noreturn]] void BreakOut();

  Platform& platform_;
  Screen screen_;
  Keyboard keyboard_;
  std::uint64_t polledVersion_ = 0;  // the screen version the last key poll presented
  Tone tone_;
  Random random_;
};

// Whether the line reader refuses a line: a comma outside double quotes, or text after a
// closing quote.
[[nodiscard]] bool LineNeedsRedo(std::string_view line);

}  // namespace fd
