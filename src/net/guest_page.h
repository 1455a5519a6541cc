// The browser guest's page as the host serves it: its three files (the page, its script and
// its WebAssembly), read whole from the folder they were installed in, and where to look for
// that folder. (Plain C++17, like the server that serves them.)
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "net/web_server.h"

namespace fd::net {

// The page's files in `dir` (guest.html, guest.js, guest.wasm): the page served at "/", the
// others under their own names; nothing when any is missing or unreadable.
[[nodiscard]] std::optional<std::vector<WebFile>> LoadGuestPage(const std::string& dir);

// The folders the page may be in, best first, for a program at `programPath`: "guest" beside
// the program (the Windows zip), the installed data folder (share/forestduel/guest beside the
// program's games/ or bin/), and the web build's beside a build folder (build-web/guest for
// build/, and for the player's build-play/ both build-play-web/guest and build-web/guest).
[[nodiscard]] std::vector<std::string> GuestPageFolders(const std::string& programPath);

}  // namespace fd::net
