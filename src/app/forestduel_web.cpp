// The browser build's main: the same match as the desktop game, on the web platform. With
// ?computer=N in the page's address (N 1..3), the person plays player 1 against the
// computer as player 2 at level N, on a touch screen with the on-screen pad. When the program ends,
// the page keeps the text screen EndProgram left (blank after the match) with one more line saying
// so, where a system prompt would have come.
#include <emscripten.h>

#include "app/computer_opponent.h"
#include "console/console.h"
#include "game/match.h"
#include "game/player_keys.h"
#include "platform/web/web_platform.h"

// The level asked for by ?computer=N, or 0 for two players.
EM_JS(int, fd_web_computer_level, (), {
  var level = new URLSearchParams(location.search).get("computer");
  return [ "1", "2", "3" ].indexOf(level) >= 0 ? Number(level) : 0;
});

EM_JS(void, fd_web_set_title, (const char* title), { document.title = UTF8ToString(title); });

int main() {
  fd::WebPlatform platform;
  const int level = fd_web_computer_level();
  fd::app::VsComputer computer(platform, fd::kPlayerKeys, level);
  if (level > 0) {
    fd_web_set_title(fd::app::VsComputer::Title(level).c_str());
    // One person against the computer may be on a phone or a tablet: the on-screen pad.
    platform.ShowPad(fd::WebPlatform::PadKeys(fd::kPlayerKeys, 1));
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
  return 0;
}
