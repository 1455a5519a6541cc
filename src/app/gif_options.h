// The GIF clip options both native programs take beside --replay: --gif FILE, --from and
// --to (frames) and --scale (a factor of 640 x 480), read the same way by each and written
// by the same code.
#pragma once

#include <CLI/CLI.hpp>
#include <cstdint>
#include <optional>
#include <string>

#include "replay/replay_file.h"

namespace fd::app {

struct GifOptions {
  std::optional<std::string> path;  // --gif
  std::int64_t from = 0;            // the clip's first frame
  std::int64_t to = -1;             // its last frame; -1: to the end
  double scale = 1.0;               // times 640 x 480
};

// Adds --gif, --from, --to and --scale; the last three need --gif.
void AddGifOptions(CLI::App& app, GifOptions& options);

// Writes the replay's clip as the options say. Returns false with `error` set when it
// cannot be written.
[[nodiscard]] bool WriteGif(const replay::Replay& replay, const GifOptions& options,
                            std::string* error);

// A program's whole run for --replay with --gif: writes the clip; a failure is one line on
// standard error. Returns the exit code: 0, or 1 when the clip could not be written.
[[nodiscard]] int MakeClip(const replay::Replay& replay, const GifOptions& options);

}  // namespace fd::app
