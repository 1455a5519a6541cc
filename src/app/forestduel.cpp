// The game: the match on the SDL platform, in a window, with the keyboard and sound. With
// no arguments it opens the game; --help and --version print and exit 0, a bad argument
// prints one line and exits 2. Otherwise the exit code is the one the program ended with
// (0), or 1 when there is no display to open the window on. --host, --join and --watch
// play online (online_window.h).
#include <cstdio>
#include <exception>
#include <optional>
#include <string_view>

#include "app/computer_opponent.h"
#include "app/online.h"
#include "app/online_window.h"
#include "app/options.h"
#include "app/rematch.h"
#include "console/console.h"
#include "game/match.h"
#include "game/player_keys.h"
#include "platform/sdl/sdl_platform.h"

int main(int argc, char** argv) {
  fd::app::CommandLine line("forestduel",
                            "A two-player shooting duel in a forest, on one keyboard.\n"
                            "Player 1 plays the top view, player 2 the bottom one.");
  bool vsComputer = false;
  int level = fd::kDefaultLevel;
  line.app().add_flag("--vs-computer", vsComputer,
                      "Play alone: you are player 1 (top, either key cluster or any pad), the "
                      "computer player 2 (bottom)");
  fd::app::AddValue<int>(
      line.app(), "--level", level,
      [](std::string_view text) {
        return static_cast<int>(
            fd::app::ReadWhole("--level", text, fd::kLowestLevel, fd::kHighestLevel, "level"));
      },
      "The computer's level with --vs-computer: 1 beginner, 2 (default), 3 quick")
      ->type_name("N");
  bool rematch = false;
  line.app().add_flag("--rematch", rematch,
                      "After each match ask for another (Y/N); the title keeps the score. "
                      "Online play always asks");
  fd::OnlineCli onlineCli;
  fd::AddWindowOnlineOptions(line.app(), onlineCli);
  if (const std::optional<int> exitCode = line.Parse(argc, argv)) return *exitCode;
  fd::OnlineOptions online;
  try {
    online = fd::ReadOnlineOptions(onlineCli, fd::CommandName(argc > 0 ? argv[0] : nullptr));
  } catch (const fd::app::UsageError& error) {
    return line.Fail(error.what());
  }
  if (online.mode != fd::OnlineOptions::Mode::kOff) {
    // The guest's seat is a person's: the computer plays only a match on this machine.
    if (vsComputer) return line.Fail("--vs-computer plays on this machine only, not online");
    return fd::RunOnlineWindow(online);
  }
  try {
    fd::SdlPlatform platform(fd::kPlayerKeys);
    fd::app::VsComputer computer(platform, fd::kPlayerKeys, level);
    if (vsComputer) platform.SetTitle(fd::app::VsComputer::Title(level));
    fd::Platform& playing = vsComputer ? computer.platform() : static_cast<fd::Platform&>(platform);
    fd::Console console(playing);
    if (!rematch) {
      fd::Match match(console);
      match.RunMatch();
    }
    // One answer at the one keyboard speaks for both players.
    const std::string title = vsComputer ? fd::app::VsComputer::Title(level) : "Forest Duel";
    fd::app::RunMatches({console,
                         playing,
                         {},
                         {},
                         [&platform, &title](const fd::app::Score& score, const fd::Match&) {
                           platform.SetTitle(fd::app::WithScore(title, score));
                         }});
    return 0;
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
