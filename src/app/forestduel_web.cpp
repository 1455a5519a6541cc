// The browser build's main: the same match as the desktop game, on the web platform. When
// the program ends, the page keeps the text screen EndProgram left (blank after the match)
// with one more line saying so, where a system prompt would have come.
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
    // EndProgram has put back the text screen; a page has no system to return to.
  }
  if (console.screen().cursorColumn() != 1) console.PrintText("", fd::EndLine::kYes);
  console.PrintText(fd::WebPlatform::kEndedLine, fd::EndLine::kNo);
  platform.Present(console.screen().picture());
  return 0;
}
