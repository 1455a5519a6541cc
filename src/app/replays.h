// Replays in the programs, the page's too: a recorded match's header filled in from the
// match, a replay run on the headless platform (for the runner, the viewer's frame count and
// the clips), and a replay watched on a display.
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

// Plays the replay, as the runner does, to its end (the end screen, before the Enter that
// left it) or until `lastFrame` has run (-1: no such limit), the screen it ended on shown
// to the hook last. Time and memory go with the frames run; the keys are not copied.
ReplayEnd PlayReplay(const replay::Replay& replay, const PictureHook& hook,
                     std::int64_t lastFrame = -1);

// The frames between the points a watched replay first keeps as it passes them, so that
// going back re-runs the match from the nearest one before, not from its start (the
// spacing grows with a long match, see match_timeline.h).
inline constexpr std::int64_t kCheckpointFrames = 100;

// Plays the replay on `display` for a person to watch (see replay_viewer.h) until the
// display ends the program (its window closed, Esc). Returns its exit code.
int WatchReplay(Platform& display, const replay::Replay& replay,
                const std::function<void(const std::string&)>& setTitle,
                std::int64_t checkpointFrames = kCheckpointFrames);

}  // namespace fd::app
