// A match on this machine in the window: two players at the one keyboard, or one person
// against the computer, kept as a replay when it ends (unless asked not to), with F12's clip
// of it. The window program plays one from its command line and one for each choice made on
// its front screen, on the one window it keeps open.
#pragma once

#include <optional>

#include "bot/levels.h"
#include "platform/sdl/sdl_platform.h"

namespace fd::app {

struct LocalMatch {
  bool vsComputer = false;
  int level = kDefaultLevel;  // the computer's
  int seat = 1;               // the person's against the computer: 1 the top view, 2 the bottom
  bool rematch = false;       // ask for another after each match, as the command line's --rematch
  bool noReplay = false;
};

struct LocalOutcome {
  int exitCode = 0;
  // The player whose health fell (1 top, 2 bottom), when the match was decided.
  std::optional<int> loser;
};

// Plays the match (or, with rematch, the series) in `window`, its keys read through
// `keyboard` (the window, or a platform in front of it that changes the keys). Returns once
// the program was ended through the end screen or the line reader's break; a closed window
// or an interrupt passes through as ProgramEnd. The window stays open for what comes next.
LocalOutcome PlayLocal(SdlPlatform& window, Platform& keyboard, const LocalMatch& match);

// The window's title for the match: who plays where, and the computer's level.
[[nodiscard]] std::string LocalTitle(const LocalMatch& match);

}  // namespace fd::app
