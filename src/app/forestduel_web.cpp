// The browser build's main: the same match as the desktop game, on the web platform. When
// the program ends, the page keeps the blank text screen with one line saying so.
#include "console/console.h"
#include "game/match.h"
#include "platform/web/web_platform.h"

int main() {
  fd::WebPlatform platform;
  fd::Console console(platform);
  fd::Match match(console);
  try {
    match.RunMatch();
  } catch (const fd::ProgramEnd&) {
    // EndProgram has put back the blank text screen; a page has no system to return to.
  }
  console.PrintText(fd::WebPlatform::kEndedLine, fd::EndLine::kNo);
  platform.Present(console.screen().picture());
  return 0;
}
