// The game: the match on the SDL platform, in a window, with the keyboard and sound. With
// no arguments it opens the game; --help and --version print and exit 0, a bad argument
// prints one line and exits 2. Otherwise the exit code is the one the program ended with
// (0), or 1 when there is no display to open the window on.
#include <cstdio>
#include <exception>
#include <optional>

#include "app/options.h"
#include "console/console.h"
#include "game/match.h"
#include "game/player_keys.h"
#include "platform/sdl/sdl_platform.h"

int main(int argc, char** argv) {
  fd::app::CommandLine line("forestduel",
                            "A two-player shooting duel in a forest, on one keyboard.\n"
                            "Player 1 plays the top view, player 2 the bottom one.");
  if (const std::optional<int> exitCode = line.Parse(argc, argv)) return *exitCode;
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
