// The browser build's main: the same match as the desktop game, on the web platform. With
// ?computer=N in the page's address (N 1..3), the person plays player 1 against the
// computer as player 2 at level N; with &seat=2 as well, the person takes player 2's view
// at the bottom and the computer the top. When the program ends, the page keeps the text screen
// EndProgram left (blank after the match) with one more line saying so, where a system
// prompt would have come.
#include <emscripten.h>

#include "app/computer_opponent.h"
#include "app/game_keys.h"
#include "console/console.h"
#include "game/match.h"
#include "platform/web/web_platform.h"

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

int main() {
  fd::WebPlatform platform;
  const int level = fd_web_computer_level();
  const int seat = fd_web_computer_seat();
  fd::app::VsComputer computer(platform, fd::kPlayerKeys, level, seat);
  if (level > 0) fd_web_set_title(fd::app::VsComputer::Title(level, seat).c_str());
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
