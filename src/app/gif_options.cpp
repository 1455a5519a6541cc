/*
 * Declares the GIF clip's command line options, checks their values while they are read, and
 * writes the clip from a loaded replay. MakeClip wraps WriteGif for callers that want an exit code
 * and the error printed.
 */
#include "app/gif_options.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <string_view>

#include "app/options.h"
#include "app/replay_files.h"
#include "platform/headless/key_script.h"
#include "replay/gif_clip.h"

namespace fd::app {

namespace {

// The whole text must be a number: "1.5x" is refused because parsing stops before the x. The range
// test is written as a negation so that "nan", which from_chars accepts, fails it as well.
double ReadScale(std::string_view text) {
  double value = 0.0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc{} || end != text.data() + text.size() ||
      !(value >= 0.25 && value <= 4.0)) {
    throw UsageError("--scale: \"" + std::string(text) + "\" is not a factor from 0.25 to 4");
  }
  return value;
}

}  // namespace

void AddGifOptions(CLI::App& app, GifOptions& options) {
  CLI::Option* gif = AddText(app, "--gif", options.path,
                             "With --replay: write the match as an animated GIF, 640 x 480, one "
                             "frame per changed picture, each held as long as it was on screen, "
                             "ending on the last picture");
  gif->type_name("FILE");
  // Builds a reader for one option, so that an error can name it. Only the pointer is captured, so
  // the name must outlive the parser, as a string literal does.
  auto frame = [](const char* name) {
    return [name](std::string_view text) {
      return ReadWhole(name, text, 0, kMaxIdleFrames, "frames");
    };
  };
  AddValue<std::int64_t>(app, "--from", options.from, frame("--from"),
                         "With --gif: the first frame of the clip (default 0)")
      ->type_name("FRAME")
      ->needs(gif);
  AddValue<std::int64_t>(app, "--to", options.to, frame("--to"),
                         "With --gif: the last frame of the clip (default: the end)")
      ->type_name("FRAME")
      ->needs(gif);
  AddValue<double>(app, "--scale", options.scale, ReadScale,
                   "With --gif: the GIF's size as a factor of 640 x 480 (default 1)")
      ->type_name("FACTOR")
      ->needs(gif);
}

// The path must be set, since it is dereferenced unchecked. Each side is rounded on its own to a
// whole pixel: at scale 0.33, 640 x 480 gives 211 x 158.
bool WriteGif(const replay::Replay& replay, const GifOptions& options, std::string* error) {
  return WriteReplayGif(replay, options.from, options.to,
                        static_cast<int>(std::lround(replay::GifClip::kWidth * options.scale)),
                        static_cast<int>(std::lround(replay::GifClip::kHeight * options.scale)),
                        *options.path, error);
}

int MakeClip(const replay::Replay& replay, const GifOptions& options) {
  std::string error;
  if (WriteGif(replay, options, &error)) return 0;
  std::fprintf(stderr, "forestduel: %s\n", error.c_str());
  return 1;
}

}  // namespace fd::app
