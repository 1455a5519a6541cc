#include "app/online_window.h"

#include <cstdio>
#include <exception>
#include <optional>
#include <string>

#include "app/game_keys.h"
#include "app/host_waiting_screen.h"
#include "app/rematch.h"
#include "app/replay_files.h"
#include "app/replays.h"
#include "console/console.h"
#include "front/held_box.h"
#include "game/match.h"
#include "platform/sdl/sdl_platform.h"

namespace fd {

namespace {

int Host(const OnlineOptions& options, SdlPlatform& window, WindowExtras extras) {
  // While the match is held, the window shows how to join rather than a black picture.
  app::HostWaitingScreen waiting(window);
  std::optional<OnlineHost> host;
  try {
    host.emplace(
        options, waiting, [&window] { window.Wake(); },
        [&window](const std::string& title) { window.SetTitle(title); }, 0);
  } catch (const net::BindError& error) {
    std::fprintf(stderr, "forestduel: %s\n", error.what());
    return 1;
  }
  waiting.Attach(host->link(),
                 app::HostScreenTextOf(
                     HostLines(options, host->link().boundTo(), host->link().port()),
                     host->link().servingBrowsers() ? BrowserLines(options, host->link().port())
                                                    : std::vector<std::string>{}));
  app::HostedReplay kept(host->platform(), extras.noReplay);
  if (!extras.noReplay) {
    window.SetClipKey([&window, &kept] { window.ShowNote(app::SaveClip(*kept.Current())); });
  }
  Console console(kept.platform());
  const net::HostPlatform& hosting = host->host();
  // How the last match ended; closed until one has.
  net::Outcome outcome = net::Outcome::kClosed;
  bool asking = false;  // the question after a decided match is up
  app::Score won;       // the matches each player has won
  int exitCode = 0;
  try {
    // Online, the players may play again and again in the one session.
    // Each match is kept as a replay of its own; the question between two matches is asked
    // under the recorder, so no replay holds its answers.
    app::MatchSeries series{
        console,
        kept.below(),
        [&hosting] { return hosting.lastKeyFrom(); },
        [&host, &asking](bool on) {
          host->SetGuestAnswers(on);
          asking = on;
        },
        [&host, &outcome, &kept, &won](const app::Score& score, const Match& last) {
          host->SetScore(score);
          won = score;
          outcome = OutcomeOf(last);
          kept.Keep(last);
        },
        [&kept](const Match& last) { kept.Keep(last); },
        {}};
    if (!extras.noReplay) series.carry = [&kept](KeyPress key) { kept.Carry(key); };
    app::RunMatches(series);
  } catch (const ProgramEnd& end) {
    // Ended in a match (the window closed): the host left before it was decided. At the
    // question the last match stands as it ended.
    if (!asking) outcome = net::Outcome::kClosed;
    exitCode = end.exitCode;
  }
  host->Finish(console.screen().picture(), outcome);
  // The terminal the host was started from keeps the series' result.
  if (won.top + won.bottom > 0) {
    std::printf("the series ended: player 1 (top) %d - %d player 2 (bottom)\n", won.top,
                won.bottom);
  }
  return exitCode;
}

int Peer(const OnlineOptions& options, SdlPlatform& window) {
  const PeerResult result =
      RunPeer(options, PeerRun{window,
                               [&window](const std::string& title) { window.SetTitle(title); },
                               [&window] { window.Wake(); },
                               false,
                               {}});
  if (!result.message.empty()) {
    std::fprintf(result.exitCode == 0 ? stdout : stderr, "forestduel: %s\n",
                 result.message.c_str());
  }
  return result.exitCode;
}

}  // namespace

int RunOnlineWindow(const OnlineOptions& options, WindowExtras extras) {
  try {
    SdlPlatform window(kPlayerKeys);
    window.SetMuted(extras.mute);
    // The Pause key's hold says so in the picture, which fullscreen leaves as the only voice.
    front::HeldBox paused;
    window.SetPausedLook(
        [&paused](const Picture& under) { return paused.Over(under, front::PausedLines()); });
    return options.mode == OnlineOptions::Mode::kHost ? Host(options, window, extras)
                                                      : Peer(options, window);
  } catch (const ProgramEnd& end) {
    return end.exitCode;
  } catch (const NoDisplayError& error) {
    std::fprintf(stderr, "forestduel: no display to open a window on (%s)\n", error.what());
    return 1;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "forestduel: %s\n", error.what());
    return 1;
  }
}

}  // namespace fd
