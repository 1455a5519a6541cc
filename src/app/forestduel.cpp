// The game: the match on the SDL platform, in a window, with the keyboard and sound. With
// no arguments it opens the game; --help and --version print and exit 0, a bad argument
// prints one line and exits 2. Otherwise the exit code is the one the program ended with
// (0), or 1 when there is no display to open the window on. --host, --join and --watch
// play online (online_window.h). Every match played here is kept as a replay when it ends
// (unless --no-replay), and --replay FILE watches one (or, with --gif, makes a clip of it
// as the runner does, with no window); a replay that cannot be played is one line and exit
// code 2.
#include <cstdio>
#include <exception>
#include <optional>
#include <string_view>

#include "app/computer_opponent.h"
#include "app/front_window.h"
#include "app/game_keys.h"
#include "app/gif_options.h"
#include "app/local_match.h"
#include "app/online.h"
#include "app/online_window.h"
#include "app/options.h"
#include "app/replay_files.h"
#include "app/replays.h"
#include "console/console.h"
#include "front/join_link.h"
#include "platform/sdl/sdl_platform.h"

namespace {

struct WindowOptions {
  bool twoPlayers = false;  // the match at once, without the front screen
  bool vsComputer = false;
  int level = fd::kDefaultLevel;
  int seat = 1;  // the person's: 1 the top view, 2 the bottom one
  bool rematch = false;
  bool noReplay = false;
  bool mute = false;
  std::optional<std::string> replay;
  fd::app::GifOptions gif;  // with --replay: a clip written, no window opened
};

int Watch(const fd::replay::Replay& replay, bool mute) {
  fd::SdlPlatform window(fd::kPlayerKeys);
  window.SetMuted(mute);
  return fd::app::WatchReplay(window, replay,
                              [&window](const std::string& title) { window.SetTitle(title); });
}

int Play(const WindowOptions& options) {
  fd::SdlPlatform platform(fd::kPlayerKeys);
  platform.SetMuted(options.mute);
  fd::app::LocalMatch match;
  match.vsComputer = options.vsComputer;
  match.level = options.level;
  match.seat = options.seat;
  match.rematch = options.rematch;
  match.noReplay = options.noReplay;
  return fd::app::PlayLocal(platform, platform, match).exitCode;
}

// --join and --watch take the host's link too (http://ADDRESS:PORT/#code=CODE), which
// carries the code: it is split here into the address and the code it gives.
void ReadJoinLinks(fd::OnlineCli& cli) {
  for (std::optional<std::string>* given : {&cli.join, &cli.watch}) {
    if (!*given || !fd::front::LooksLikeLink(**given)) continue;
    const std::optional<fd::front::JoinTarget> target = fd::front::ReadJoinLink(**given);
    if (!target) throw fd::app::UsageError("not a link the host gives: " + **given);
    if (cli.code) throw fd::app::UsageError("the link holds the code: no --code beside it");
    if (target->watch != (given == &cli.watch)) {
      throw fd::app::UsageError(target->watch ? "a watch link goes with --watch"
                                              : "a player's link goes with --join");
    }
    **given = target->address;
    cli.code = target->code;
  }
}

// The window's own options (the online ones are added apart), and what --help says of
// the front screen.
void AddWindowOptions(CLI::App& app, WindowOptions& options) {
  app.footer(
      "With no mode it opens on its front screen: 1 two players, 2 against the computer, 3 "
      "host online (with a QR code of the browser's link), 4 join by the host's link, 5 the "
      "kept replays, 6 settings (each player's keys, the volume, fullscreen, the sound; kept "
      "in $XDG_CONFIG_HOME/forestduel/settings.toml), 7 help, 0 quit. F1 shows the help at any "
      "time; Pause holds the game until the next key; Alt+Enter or F11 fullscreen; F8 sound; "
      "F12 a GIF clip.");
  app.add_flag("--two-players", options.twoPlayers,
               "Two players at one keyboard, at once: the weapon briefing, then the "
               "match (with no mode the game opens on its front screen)");
  CLI::Option* vsComputerFlag =
      app.add_flag("--vs-computer", options.vsComputer,
                   "Play alone: you are player 1 (top, either key cluster or any pad), the "
                   "computer player 2 (bottom); --seat 2 swaps the views");
  fd::app::AddValue<int>(
      app, "--level", options.level,
      [](std::string_view text) {
        return static_cast<int>(
            fd::app::ReadWhole("--level", text, fd::kLowestLevel, fd::kHighestLevel, "level"));
      },
      "The computer's level with --vs-computer: 1 beginner, 2 (default), 3 quick")
      ->type_name("N")
      ->needs(vsComputerFlag);
  fd::app::AddValue<int>(
      app, "--seat", options.seat,
      [](std::string_view text) {
        return static_cast<int>(fd::app::ReadWhole("--seat", text, 1, 2, "seat"));
      },
      "Your seat with --vs-computer: 1 the top view (default), 2 the bottom one")
      ->type_name("N")
      ->needs(vsComputerFlag);
  app.add_flag("--no-replay", options.noReplay,
               "Keep no replay of the match (by default each match is kept in the "
               "replay folder, the newest 100)");
  fd::app::AddText(app, "--replay", options.replay,
                   "Watch a replay: Space pauses, Right steps or goes faster, Left goes back, "
                   "Home starts again, End goes to the end")
      ->type_name("FILE");
  fd::app::AddGifOptions(app, options.gif);
  app.add_flag("--mute", options.mute, "Start with the sound off (F8 turns it on and off)");
  app.add_flag("--rematch", options.rematch,
               "After each match ask for another (Y/N); the title keeps the score. "
               "Online play always asks");
}

// Opens the window for what the command line asked for: the front screen when it named no
// mode. Returns the exit code.
int OpenWindow(const WindowOptions& options, const std::optional<fd::replay::Replay>& replay,
               const fd::app::FrontWindowOptions& front) {
  try {
    if (!replay && !options.twoPlayers && !options.vsComputer && !options.rematch) {
      return fd::app::RunFrontWindow(front);
    }
    return replay ? Watch(*replay, options.mute) : Play(options);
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

}  // namespace

int main(int argc, char** argv) {
  fd::app::CommandLine line("forestduel",
                            "A two-player shooting duel in a forest, on one keyboard.\n"
                            "Player 1 plays the top view, player 2 the bottom one.");
  WindowOptions options;
  AddWindowOptions(line.app(), options);
  fd::OnlineCli onlineCli;
  fd::AddWindowOnlineOptions(line.app(), onlineCli);
  if (const std::optional<int> exitCode = line.Parse(argc, argv)) return *exitCode;
  fd::OnlineOptions online;
  std::optional<fd::replay::Replay> replay;
  fd::app::FrontHosting frontHosting;
  try {
    ReadJoinLinks(onlineCli);
    // With no mode, --no-port-mapping is for hosting from the front screen.
    const bool modeGiven = onlineCli.hostFlag || onlineCli.join || onlineCli.watch ||
                           options.twoPlayers || options.vsComputer || options.rematch ||
                           options.replay.has_value();
    if (!modeGiven) {
      frontHosting.noPortMapping = onlineCli.noPortMapping;
      onlineCli.noPortMapping = false;
    }
    online = fd::ReadOnlineOptions(onlineCli, fd::CommandName(argc > 0 ? argv[0] : nullptr));
    if (options.replay) replay = fd::app::LoadReplay(*options.replay);
  } catch (const fd::app::UsageError& error) {
    return line.Fail(error.what());
  } catch (const fd::replay::ReplayError& error) {
    return line.Fail(std::string("--replay: ") + error.what());
  }
  if (replay && (online.mode != fd::OnlineOptions::Mode::kOff || options.vsComputer)) {
    return line.Fail("--replay plays a replay alone: not with --vs-computer or online play");
  }
  if (options.gif.path) {
    if (!replay) return line.Fail("--gif goes with --replay");
    return fd::app::MakeClip(*replay, options.gif);
  }
  if (options.twoPlayers &&
      (replay || options.vsComputer || online.mode != fd::OnlineOptions::Mode::kOff)) {
    return line.Fail("--two-players is a mode of its own: not with another");
  }
  if (online.mode != fd::OnlineOptions::Mode::kOff) {
    // The guest's seat is a person's: the computer plays only a match on this machine.
    if (options.vsComputer)
      return line.Fail("--vs-computer plays on this machine only, not online");
    return fd::RunOnlineWindow(online, {options.noReplay, options.mute});
  }
  // With no mode given, the front screen lets the person choose one.
  return OpenWindow(options, replay,
                    {options.noReplay, options.mute, frontHosting,
                     fd::CommandName(argc > 0 ? argv[0] : nullptr)});
}
