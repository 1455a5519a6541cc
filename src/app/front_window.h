// The window program's front screen: what `forestduel` with no mode on its command line
// opens. It keeps one window open, shows the front screen in it, plays what the person
// chooses there (a match at the one keyboard or against the computer, a replay) and comes
// back to it after each with the result; online play opens a window of its own, and the
// front screen comes back when it ends. The settings are read at the start and written
// whenever the settings screen is left.
#pragma once

#include <string>

namespace fd::app {

// How the front screen hosts: the command line's --no-port-mapping, given with no mode.
struct FrontHosting {
  bool noPortMapping = false;  // leave the router alone
};

struct FrontWindowOptions {
  bool noReplay = false;  // keep no replay of the matches played
  bool mute = false;      // start muted whatever the settings say
  FrontHosting hosting;
  std::string program = "forestduel";  // how the person started the program, for hints
};

// Returns the program's exit code.
[[nodiscard]] int RunFrontWindow(const FrontWindowOptions& options);

}  // namespace fd::app
