// The game: the match on the SDL platform, in a window, with the keyboard and sound. It
// takes no command line. The exit code is the one the program ended with (0), or 1 when
// there is no display to open the window on.
#include <cstdio>
#include <exception>

#include "console/console.h"
#include "game/match.h"
#include "game/player_keys.h"
#include "platform/sdl/sdl_platform.h"

int main() {
  try {
    fd::SdlPlatform platform(fd::kPlayerKeys);
    fd::Console console(platform);
    fd::Match match(console);
    match.RunMatch();
  } catch (const fd::ProgramEnd& end) {
    return end.exitCode;
  } catch (const fd::NoDisplayError& error) {
    std::fprintf(stderr, "forestduel: no display to open a window on (%s)\n", error.what());
    return 1;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "forestduel: %s\n", error.what());
    return 1;
  }
}
