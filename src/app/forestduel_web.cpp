// The browser build's main: the same match as the desktop game, on the web platform. With
// ?computer=N in the page's address (N 1..3), the person plays player 1 against the
// computer as player 2 at level N (on a touch screen with the on-screen pad); with &seat=2 as well,
// the person takes player 2's view at the bottom and the computer the top. With ?replay=URL the
// page watches the replay at that address instead (?replay=dropped: the one dropped onto the page,
// which the page keeps for its reload), with the window's keys. When the program ends, the page
// keeps the text screen EndProgram left (blank after the match) with one more line saying so, where
// a system prompt would have come; a replay that cannot be played is that one line.
#include <emscripten.h>

#include <string>

#include "app/computer_opponent.h"
#include "app/game_keys.h"
#include "app/replays.h"
#include "console/console.h"
#include "game/match.h"
#include "platform/web/web_platform.h"
#include "replay/replay_file.h"

// The level asked for by ?computer=N, or 0 for two players.
EM_JS(int, fd_web_computer_level, (), {
  var level = new URLSearchParams(location.search).get("computer");
  return [ "1", "2", "3" ].indexOf(level) >= 0 ? Number(level) : 0;
});

// The person's seat against the computer asked for by &seat=2: 2, else 1.
EM_JS(int, fd_web_computer_seat, (),
      { return new URLSearchParams(location.search).get("seat") == "2" ? 2 : 1; });

EM_JS(void, fd_web_set_title, (const char* title), { document.title = UTF8ToString(title); });

// Tells the page that the program has ended, so that it can offer to play again.
EM_JS(void, fd_web_ended, (), {
  if (window.fdPage && window.fdPage.ended) window.fdPage.ended();
});

// The replay asked for by ?replay=: fetched (or taken from the dropped file the page kept),
// held by the page; returns its length in UTF-8 bytes, -1 for no ?replay=, -2 when it could
// not be fetched.
EM_ASYNC_JS(int, fd_web_fetch_replay, (), {
  var from = new URLSearchParams(location.search).get("replay");
  if (!from) return -1;
  var text = null;
  try {
    if (from == "dropped") {
      text = sessionStorage.getItem("fdReplay");
    } else {
      var answer = await fetch(from);
      if (answer.ok) text = await answer.text();
    }
  } catch (e) {
  }
  if (text == null) return -2;
  Module.fdReplayText = text;
  return lengthBytesUTF8(text);
});

EM_JS(void, fd_web_copy_replay, (char* out, int size), {
  stringToUTF8(Module.fdReplayText, out, size);
  Module.fdReplayText = null;
});

namespace {

// One line on the text screen, where the program's end would say it.
void SayOnScreen(fd::WebPlatform& platform, const std::string& line) {
  fd::Console console(platform);
  console.PrintText(line, fd::EndLine::kNo);
  platform.Present(console.screen().picture());
}

int Watch(fd::WebPlatform& platform, int length) {
  if (length < 0) {
    SayOnScreen(platform, "The replay could not be fetched.");
    return 2;
  }
  fd::replay::Replay replay;
  try {
    // The page's memory is small: a file too large to read is refused before it is copied.
    fd::replay::CheckReplaySize(static_cast<std::size_t>(length));
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    fd_web_copy_replay(text.data(), length + 1);
    text.resize(static_cast<std::size_t>(length));
    replay = fd::replay::ParseReplay(text);
  } catch (const fd::replay::ReplayError& error) {
    SayOnScreen(platform, std::string("No replay: ") + error.what());
    return 2;
  }
  return fd::app::WatchReplay(platform, replay,
                              [](const std::string& title) { fd_web_set_title(title.c_str()); });
}

}  // namespace

int main() {
  fd::WebPlatform platform;
  const int replay = fd_web_fetch_replay();
  if (replay != -1) return Watch(platform, replay);
  const int level = fd_web_computer_level();
  const int seat = fd_web_computer_seat();
  fd::app::VsComputer computer(platform, fd::kPlayerKeys, level, seat);
  if (level > 0) {
    fd_web_set_title(fd::app::VsComputer::Title(level, seat).c_str());
    // One person against the computer may be on a phone or a tablet: the on-screen pad.
    platform.ShowPad(fd::WebPlatform::PadKeys(fd::kPlayerKeys, seat));
  }
  fd::Console console(level > 0 ? computer.platform() : static_cast<fd::Platform&>(platform));
  fd::Match match(console);
  try {
    match.RunMatch();
  } catch (const fd::ProgramEnd&) {
    // EndProgram has put back the text screen; a page has no system to return to.
  }
  if (console.screen().cursorColumn() != 1) console.PrintText("", fd::EndLine::kYes);
  console.PrintText(fd::WebPlatform::kEndedLine, fd::EndLine::kNo);
  platform.Present(console.screen().picture());
  fd_web_ended();
  return 0;
}
