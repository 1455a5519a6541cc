// Replays in the programs: a recorded match's header filled in from the match, a replay
// file read for playing, a replay run on the headless platform (for the runner, the
// viewer's frame count and the clips), and a replay watched on a display.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "game/match.h"
#include "platform/headless/headless_platform.h"
#include "replay/replay_file.h"
#include "replay/replay_recorder.h"

namespace fd::app {

// "top wins", "bottom wins", or "unfinished" while both stand.
[[nodiscard]] std::string MatchResult(const Match& match);

// The recorder's match so far with the header completed: who sat where, whether it was
// hosted, the result and the frames. Recording starts afresh for the next match.
[[nodiscard]] replay::Replay FinishReplay(replay::ReplayRecorder& recorder, const Match& match,
                                          const std::vector<replay::Seat>& seats, bool hosted);

// Reads a replay file. Throws replay::ReplayError, whose message names the file.
[[nodiscard]] replay::Replay LoadReplay(const std::string& path);

// The headless platform's options that play the replay (its key times set apart).
[[nodiscard]] HeadlessPlatform::Options ReplayOptions(const replay::Replay& replay);

// Called with each picture a replayed match shows, the replay's clock then (microseconds)
// and the frames the match has run.
using PictureHook = std::function<void(const Picture&, Micros, std::int64_t)>;

struct ReplayEnd {
  std::int64_t frames = 0;
  bool ended = false;  // the program ended (not only the replay's keys)
  Micros clock = 0;    // the replay's clock at the end, microseconds
};

// Plays the replay to its end on the headless platform.
ReplayEnd PlayReplay(const replay::Replay& replay, const PictureHook& hook);

// A GIF of the replay's pictures from frame `from` to frame `to` (inclusive; -1: to the
// end), `width` x `height` pixels. Returns false with `error` set when it cannot be written.
[[nodiscard]] bool WriteReplayGif(const replay::Replay& replay, std::int64_t from, std::int64_t to,
                                  int width, int height, const std::string& path,
                                  std::string* error);

// A GIF of the last `micros` of the replay, for the window's clip key.
[[nodiscard]] bool WriteLastSecondsGif(const replay::Replay& replay, Micros micros,
                                       const std::string& path, std::string* error);

// Plays the replay on `display` for a person to watch (see replay_viewer.h) until the
// display ends the program. Returns its exit code.
int WatchReplay(Platform& display, const replay::Replay& replay,
                const std::function<void(const std::string&)>& setTitle);

}  // namespace fd::app

namespace fd::app {

// Writes the match's replay into the replay folder (the newest kKept kept). A failure is one
// line on standard error; the program goes on. Returns the file's path, or empty.
std::string KeepReplay(const replay::Replay& replay);

// The window's F12: the last ten seconds of the match recorded so far, as a GIF in the
// replay folder. Returns the note for the title.
[[nodiscard]] std::string SaveClip(const replay::Replay& soFar);

}  // namespace fd::app

namespace fd::app {

// A hosted match's replay: the recorder in front of the host's platform, kept when the
// match ends. With `off` it passes everything through and keeps nothing.
class HostedReplay {
 public:
  HostedReplay(Platform& host, bool off);
  [[nodiscard]] Platform& platform();
  void Keep(const Match& match);

 private:
  Platform& host_;
  std::optional<replay::ReplayRecorder> recorder_;
};

}  // namespace fd::app
