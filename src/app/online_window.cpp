#include "app/online_window.h"

#include <cstdio>
#include <exception>
#include <optional>
#include <string>

#include "console/console.h"
#include "game/match.h"
#include "game/player_keys.h"
#include "platform/sdl/sdl_platform.h"

namespace fd {

namespace {

int Host(const OnlineOptions& options, SdlPlatform& window) {
  std::optional<OnlineHost> host;
  try {
    host.emplace(
        options, window, [&window] { window.Wake(); },
        [&window](const std::string& title) { window.SetTitle(title); }, 0);
  } catch (const net::BindError& error) {
    std::fprintf(stderr, "forestduel: %s\n", error.what());
    return 1;
  }
  Console console(host->platform());
  Match match(console);
  int exitCode = 0;
  try {
    match.RunMatch();
  } catch (const ProgramEnd& end) {
    exitCode = end.exitCode;
  }
  // The match is decided when a player's health is gone; otherwise the host left early.
  const MatchState& s = match.state();
  net::Outcome outcome = net::Outcome::kClosed;
  if (s.player(1).health <= 0) outcome = net::Outcome::kPlayer2Won;
  if (s.player(2).health <= 0) outcome = net::Outcome::kPlayer1Won;
  host->Finish(console.screen().picture(), outcome);
  return exitCode;
}

int Peer(const OnlineOptions& options, SdlPlatform& window) {
  const PeerResult result = RunPeer(
      options, PeerRun{window, [&window](const std::string& title) { window.SetTitle(title); },
                       [&window] { window.Wake(); }});
  if (!result.message.empty()) {
    std::fprintf(result.exitCode == 0 ? stdout : stderr, "forestduel: %s\n",
                 result.message.c_str());
  }
  return result.exitCode;
}

}  // namespace

int RunOnlineWindow(const OnlineOptions& options) {
  try {
    SdlPlatform window(kPlayerKeys);
    return options.mode == OnlineOptions::Mode::kHost ? Host(options, window)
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
