// Fuzz target for the console's line reader: the input is a sequence of key presses typed
// into ReadLine through the headless platform. Every line it returns must hold at most 255
// characters, none of them a control character, and pass the comma rule; the reader may
// otherwise only end through the break path (ProgramEnd, after Ctrl-C or Ctrl-Break) or by
// running out of keys.
//
// Input bytes: the first picks the screen, the prompt and the cursor's starting place;
// then each byte is a key with that character code, except 0, which takes the next byte as
// the scan code of an extended key (0 again meaning Ctrl-Break).

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "platform/headless/headless_platform.h"

namespace {

[[noreturn]] void Finding(const char* what) {
  std::fprintf(stderr, "read_line_fuzz: %s\n", what);
  std::abort();
}

constexpr std::uint8_t kCtrlC = 3;
constexpr std::uint8_t kEnter = 13;
constexpr std::uint8_t kDelete = 127;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t setup = data[0];

  std::vector<fd::ScriptItem> script;
  bool breaks = false;  // the keys hold Ctrl-C or Ctrl-Break
  std::size_t enters = 0;
  for (std::size_t i = 1; i < size; ++i) {
    fd::ScriptItem item;
    if (data[i] != 0) {
      item.key = fd::KeyPress::Char(data[i]);
      breaks = breaks || data[i] == kCtrlC;
      if (data[i] == kEnter) ++enters;
    } else if (i + 1 < size && data[i + 1] != 0) {
      item.key = fd::KeyPress::Extended(data[++i]);
    } else {
      item.key = fd::KeyPress::Break();
      breaks = true;
      ++i;
    }
    script.push_back(item);
  }

  fd::HeadlessPlatform platform(fd::HeadlessPlatform::Options{script, 43200.0, 0});
  fd::Console console(platform);
  if ((setup & 1) != 0) console.SetGraphicsScreen();
  // Start anywhere on the screen, the last row and column included, so echo wraps and the
  // screen scrolls.
  console.MoveCursor(1 + (setup >> 3) % 25, (setup & 4) != 0 ? 80 : 1 + (setup >> 3) % 80);
  const std::string_view prompt = (setup & 2) != 0 ? "Player 1:" : "";

  std::size_t lines = 0;
  try {
    for (;;) {
      const std::string line = console.ReadLine(prompt);
      ++lines;
      if (line.size() > static_cast<std::size_t>(fd::Console::kMaxLineLength)) {
        Finding("a line longer than the longest line");
      }
      for (char ch : line) {
        const auto c = static_cast<std::uint8_t>(ch);
        if (c < ' ' || c == kDelete) Finding("a control character in a line");
      }
      if (fd::LineNeedsRedo(line)) Finding("a refused line was returned");
      if (console.screen().cursorColumn() != 1)
        Finding("the cursor is not in column 1 after a line");
      if (lines > enters) Finding("more lines than Enter keys");
    }
  } catch (const fd::ProgramEnd& end) {
    if (end.why == fd::ProgramEnd::Why::kEnded) {
      if (!breaks) Finding("the program ended without Ctrl-C or Ctrl-Break");
      if (console.screen().kind() != fd::ScreenKind::kText) Finding("ended off the text screen");
    }
  }
  const int row = console.screen().cursorRow();
  const int column = console.screen().cursorColumn();
  if (row < 1 || row > 25 || column < 1 || column > 80) Finding("the cursor left the screen");
  return 0;
}
