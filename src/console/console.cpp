#include "console/console.h"

#include "console/clock.h"

#include <utility>

namespace fd {

namespace {
constexpr std::uint8_t kCtrlC = 3;
constexpr std::uint8_t kBackspace = 8;
constexpr std::uint8_t kEnter = 13;
constexpr std::uint8_t kEsc = 27;
constexpr std::uint8_t kDelete = 127;
}  // namespace

Console::Console(Platform& platform) : platform_(platform), tone_(platform, screen_, keyboard_) {}

std::string Console::PollKey() {
  // The game polls ten thousand times a frame; only a changed picture (or a blinking
  // cursor) needs the platform's look. Waits still present at every turn.
  if (screen_.version() != polledVersion_ || screen_.cursorShown()) {
    polledVersion_ = screen_.version();
    platform_.Present(screen_.picture());
  }
  platform_.TakeKeys(keyboard_, KeyAsk::kPoll);
  if (keyboard_.Empty()) return {};  // nearly every poll: nothing came
  while (auto key = keyboard_.Pop()) {
    // Ctrl-Break yields nothing and does nothing outside the line reader.
    if (!key->isBreak) return Keyboard::KeyString(*key);
  }
  return {};
}

Console::PolledKey Console::PollKeyWithin(int polls) {
  int made = 0;
  while (made < polls) {
    if (screen_.cursorShown()) {
      // A blinking cursor is presented at every poll, so these polls go one at a time.
      ++made;
      if (std::string key = PollKey(); !key.empty()) return {std::move(key), made};
      continue;
    }
    // The screen does not change while the polls run: one look at it serves them all.
    if (screen_.version() != polledVersion_) {
      polledVersion_ = screen_.version();
      platform_.Present(screen_.picture());
    }
    made += platform_.PollKeys(keyboard_, polls - made);
    while (auto key = keyboard_.Pop()) {
      // A poll that finds only Ctrl-Break finds nothing, and the polls go on.
      if (!key->isBreak) return {Keyboard::KeyString(*key), made};
    }
  }
  return {{}, made};
}

KeyPress Console::AwaitKey() {
  for (;;) {
    platform_.TakeKeys(keyboard_, KeyAsk::kLine);
    if (auto key = keyboard_.Pop()) return *key;
    platform_.Present(screen_.picture());
    platform_.WaitUntil(platform_.Monotonic() + platform_.LineWait());
  }
}

std::string Console::ReadLine(std::string_view prompt) {
  for (;;) {
    screen_.PrintText(prompt, EndLine::kNo);
    screen_.ShowCursor(true);
    std::string line;
    auto eraseLast = [&] {
      line.pop_back();
      screen_.CursorBack();
      screen_.PutChar(' ');
      screen_.CursorBack();
    };
    for (;;) {
      const KeyPress key = AwaitKey();
      if (key.isBreak || key.code == kCtrlC) BreakOut();
      if (key.code == kEnter) break;
      if (key.code == kBackspace) {
        if (!line.empty()) eraseLast();
      } else if (key.code == kEsc) {
        while (!line.empty()) eraseLast();
      } else if (key.code >= ' ' && key.code != kDelete &&
                 line.size() < static_cast<std::size_t>(kMaxLineLength)) {
        line.push_back(static_cast<char>(key.code));
        screen_.PutChar(key.code);
      } else {
        // Control characters, extended keys and a character past the longest line.
        PlayTone(kBeepHz, kBeepTicks);
      }
    }
    screen_.ShowCursor(false);
    screen_.NewLine();
    if (!LineNeedsRedo(line)) return line;
    screen_.PrintText("Redo from start", EndLine::kYes);
  }
}

void Console::BreakOut() {
  screen_.ShowCursor(false);
  screen_.PrintText("*Break*", EndLine::kYes);
  screen_.PrintText("Hit any key to return to system", EndLine::kNo);
  platform_.Present(screen_.picture());
  const Micros until = platform_.Monotonic() + kBreakPause;
  while (platform_.Monotonic() < until) platform_.WaitUntil(until);
  // Keys typed before and during the pause do not count as the awaited key.
  platform_.TakeKeys(keyboard_, KeyAsk::kPassive);
  keyboard_.Clear();
  AwaitKey();
  EndProgram();
}

float Console::SecondsSinceMidnight() {
  return fd::SecondsSinceMidnight(platform_.LocalTime());
}

float Console::ReseededUniform() {
  return random_.ReseededUniform(SecondsSinceMidnight());
}

int Console::RandomDraw(int n) {
  return random_.RandomDraw(n, SecondsSinceMidnight());
}

void Console::EndProgram() {
  tone_.Stop();
  if (screen_.kind() != ScreenKind::kText) screen_.SetTextScreen();
  platform_.Present(screen_.picture());
  throw ProgramEnd{ProgramEnd::Why::kEnded, 0};
}

bool LineNeedsRedo(std::string_view line) {
  bool quoted = false;
  bool closed = false;  // a quote has opened and closed
  for (char c : line) {
    if (closed && c != ' ') return true;
    if (c == '"') {
      if (quoted) closed = true;
      quoted = !quoted;
    } else if (c == ',' && !quoted) {
      return true;
    }
  }
  return false;
}

}  // namespace fd
