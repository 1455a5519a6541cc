// The seam between the console services and whatever machine runs them. A platform shows
// a picture, hands over key presses, waits, sounds one tone at a time and reads two clocks.
// The headless platform does this against a script and a virtual clock, the SDL platform
// against a real window, keyboard, sound device and clock. Nothing above this header knows
// which platform runs.
#pragma once

#include <cstdint>

namespace fd {

// Microseconds, on the platform's monotonic clock (real or virtual).
using Micros = std::int64_t;

inline constexpr int kScreenWidth = 640;   // pixels
inline constexpr int kScreenHeight = 200;  // pixels
// A picture's pixels are also kept track of in tiles: each row in pieces this wide.
inline constexpr int kTileWidth = 64;  // pixels
inline constexpr int kTilesPerRow = kScreenWidth / kTileWidth;
inline constexpr int kTiles = kTilesPerRow * kScreenHeight;
inline constexpr int kTextRows = 25;
inline constexpr int kTextColumns = 80;

// One key press as the PC keyboard gave it: a character code 1..255, or an extended key
// (code 0 and a scan code), or Ctrl-Break, which carries neither.
struct KeyPress {
  std::uint8_t code = 0;  // character code; 0 for an extended key or a break
  std::uint8_t scan = 0;  // scan code of an extended key
  bool isBreak = false;   // Ctrl-Break

  static constexpr KeyPress Char(std::uint8_t c) { return {c, 0, false}; }
  static constexpr KeyPress Extended(std::uint8_t s) { return {0, s, false}; }
  static constexpr KeyPress Break() { return {0, 0, true}; }
  friend constexpr bool operator==(const KeyPress&, const KeyPress&) = default;
};

// Where key presses go: the console's keyboard queue.
class KeySink {
 public:
  virtual ~KeySink() = default;
  [[nodiscard]] virtual bool Empty() const = 0;
  virtual void Push(KeyPress key) = 0;  // dropped when the queue is full
};

// Who is asking for keys, so a platform can pace polls and a script can count them.
enum class KeyAsk : std::uint8_t {
  kPoll,     // one non-blocking key poll of the game
  kLine,     // the line reader (or the break path) waiting for a key
  kPassive,  // only move what has arrived (before dropping pending keys, during a tone's
             // wait); never a reason to end a script
};

enum class ScreenKind : std::uint8_t { kText, kGraphics };

// The picture to show: what the screen holds, and how to colour it.
struct Picture {
  const std::uint8_t* pixels = nullptr;  // kScreenWidth x kScreenHeight colour numbers 0..15
  std::uint64_t version = 0;             // changes whenever anything below changes
  // The screen that drew the picture (0: not said), and for each of its kTiles tiles (row
  // by row, kTilesPerRow to a row) the version its pixels last changed in (nullptr: not
  // kept). A tile whose version is not above an earlier picture's, from the same screen, is
  // as it was then.
  std::uint64_t source = 0;
  const std::uint64_t* tileVersions = nullptr;
  // With tileVersions, for each of the kScreenHeight rows the newest version of its tiles
  // (nullptr: not kept), so a reader can pass over a row untouched since it last looked.
  const std::uint64_t* rowVersions = nullptr;
  ScreenKind screen = ScreenKind::kText;
  std::uint8_t background = 0;  // the colour that number 0 shows as
  bool cursorShown = false;     // the line reader wants a blinking cursor
  int cursorRow = 1;            // text row 1..25 of the cursor
  int cursorColumn = 1;         // text column 1..80 of the cursor
};

// The time of day as the PC's clock gave it.
struct TimeOfDay {
  int hours = 0;       // 0..23
  int minutes = 0;     // 0..59
  int seconds = 0;     // 0..59
  int hundredths = 0;  // 0..99
};

// Thrown to end the program: by EndProgram, by a closed window, by a script that is used
// up. It unwinds to main, which sees the state the program ended in.
struct ProgramEnd {
  enum class Why : std::uint8_t { kEnded, kScriptUsedUp };
  Why why = Why::kEnded;
  int exitCode = 0;
};

class Platform {
 public:
  virtual ~Platform() = default;

  // Show the picture if its version differs from the one last shown (a platform may hold a
  // changed picture back until its display is ready). Called from inside every wait, so it
  // must be cheap when nothing changed.
  virtual void Present(const Picture& picture) = 0;

  // Move the key presses that have arrived into the sink. For kPoll, a poll that leaves
  // the sink empty also spends the poll's fixed cost in time.
  virtual void TakeKeys(KeySink& sink, KeyAsk ask) = 0;

  // Up to `polls` of the game's key polls in one call: what that many TakeKeys(sink, kPoll)
  // calls in a row do, stopping after the first that leaves the sink holding a key. Returns
  // how many polls were made (0 when `polls` is 0 or less); fewer than `polls` only when the
  // sink holds a key. A platform that sleeps off its empty polls' time may do so here in
  // one sleep rather than ten thousand calls; the default makes the calls.
  virtual int PollKeys(KeySink& sink, int polls) {
    for (int made = 1; made <= polls; ++made) {
      TakeKeys(sink, KeyAsk::kPoll);
      if (!sink.Empty()) return made;
    }
    return polls > 0 ? polls : 0;
  }

  // Sleep until a key arrives or the monotonic clock reaches the deadline.
  virtual void WaitUntil(Micros deadline) = 0;

  // The longest the line reader sleeps before it looks at the keys and the picture again,
  // in microseconds. A platform whose waits end on every key and whose cursor blinks
  // without the reader's help may let it sleep far longer: each wake costs it a turn.
  static constexpr Micros kLineWait = 50'000;  // the usual sleep, microseconds
  [[nodiscard]] virtual Micros LineWait() { return kLineWait; }

  // One tone at a time: start it (replacing any other), stop it, ask whether it sounds.
  virtual void StartTone(int hz, Micros duration) = 0;
  virtual void StopTone() = 0;
  [[nodiscard]] virtual bool ToneSounding() = 0;

  [[nodiscard]] virtual TimeOfDay LocalTime() = 0;
  [[nodiscard]] virtual Micros Monotonic() = 0;
};

}  // namespace fd
