// Where the game keeps its replays and clips: $XDG_DATA_HOME/forestduel/replays (or
// ~/.local/share/forestduel/replays) on Linux, %APPDATA%\forestduel\replays on Windows.
// Each match's replay is a file named by the date and time it was saved; the newest
// kKept are kept and older ones deleted when a new one comes.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "replay/replay_file.h"

namespace fd::replay {

inline constexpr std::size_t kKept = 100;  // replays kept in the folder

// The folder, or nothing when neither the data folder's variable nor the home is set.
[[nodiscard]] std::optional<std::filesystem::path> ReplayFolder();

// A name for a new file in `folder` from the local date and time now, ending in `suffix`
// (".json", ".gif"): "2026-12-25_09-42-01.json", with "-2", "-3"... when taken.
[[nodiscard]] std::filesystem::path NewFileName(const std::filesystem::path& folder,
                                                const std::string& suffix);

// Writes the replay into `folder` (made if missing) under a new name and deletes all but
// the newest kKept replays there. Returns the file's path, or nothing with `error` set.
[[nodiscard]] std::optional<std::filesystem::path> SaveReplay(const std::filesystem::path& folder,
                                                              const Replay& replay,
                                                              std::string* error);

// The replays in `folder` (files named as NewFileName names them), oldest first; none when
// the folder cannot be read.
[[nodiscard]] std::vector<std::filesystem::path> KeptReplays(const std::filesystem::path& folder);

// Deletes the oldest replays in `folder` until `keep` are left. Only files named as
// NewFileName names them go.
void PruneReplays(const std::filesystem::path& folder, std::size_t keep);

}  // namespace fd::replay
