// Online play in the window: hosting the match in it, or showing a hosted match as its
// guest or a watcher. Returns the program's exit code; a failure is one line on standard
// error and exit code 1.
#pragma once

#include "app/online.h"

namespace fd {

// What the window does besides: keep the hosted match's replay (a guest or watcher runs no
// match, so only the host keeps one), start muted.
struct WindowExtras {
  bool noReplay = false;
  bool mute = false;
};

[[nodiscard]] int RunOnlineWindow(const OnlineOptions& options, WindowExtras extras);

}  // namespace fd
