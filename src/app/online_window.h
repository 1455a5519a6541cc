// Online play in the window: hosting the match in it, or showing a hosted match as its
// guest or a watcher. Returns the program's exit code; a failure is one line on standard
// error and exit code 1.
#pragma once

#include "app/online.h"

namespace fd {

[[nodiscard]] int RunOnlineWindow(const OnlineOptions& options);

}  // namespace fd
