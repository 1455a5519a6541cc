// Replays' figures, one "name value" line each, medians of 5 runs: a GIF clip of a whole
// 300-frame match (the computer playing both players) written from its replay, in
// milliseconds and bytes; and going back 1,000 frames in the viewer (from frame 2,000 to
// frame 1,000), which takes the match back to the last point it kept at or before the frame
// and re-runs it from there unseen: at worst kCheckpointFrames - 1 frames, in milliseconds.
// Beside it, for scale, a re-run of 1,000 frames from the match's start, half of them and
// all of them frames that find no key.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/computer_opponent.h"
#include "app/game_keys.h"
#include "app/replay_files.h"
#include "app/replays.h"
#include "console/console.h"
#include "game/match.h"
#include "platform/headless/headless_platform.h"
#include "replay/replay_recorder.h"

namespace {

// A match of the computer against itself (the beginner as player 1, player 2 at `level2`),
// recorded, at most `frames` frames long.
fd::replay::Replay RecordedMatch(std::int64_t frames, double clock, int level2) {
  fd::HeadlessPlatform headless(
      fd::HeadlessPlatform::Options{fd::ParseKeyScript(R"(["\r"])"), clock, 10, true});
  const fd::Match* running = nullptr;
  fd::app::RunnerOpponents bots(headless, fd::kPlayerKeys, {{1, 1}, {2, level2}}, frames,
                                [&running] { return running->frames(); });
  fd::replay::ReplayRecorder recorder(bots.platform(), {std::llround(clock * 100), 10});
  fd::Console console(recorder);
  fd::Match match(console);
  running = &match;
  try {
    match.RunMatch();
  } catch (const fd::ProgramEnd&) {
  }
  return fd::app::FinishReplay(recorder, match, {}, false);
}

template <class F>
double MedianMs(F run) {
  std::vector<double> ms;
  for (int i = 0; i < 5; ++i) {
    const auto start = std::chrono::steady_clock::now();
    run();
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                     .count());
  }
  std::sort(ms.begin(), ms.end());
  return ms[2];
}

}  // namespace

int main() {
  // A start clock whose match lasts the 300 frames.
  fd::replay::Replay match;
  for (double clock = 43200.0; clock < 43300.0; clock += 1.0) {
    match = RecordedMatch(300, clock, 3);
    if (match.frames >= 300) break;
  }
  const std::string gif =
      (std::filesystem::temp_directory_path() / "forestduel-replay-bench.gif").string();
  std::string error;
  const double gifMs = MedianMs([&] {
    if (!fd::app::WriteReplayGif(match, 0, -1, 640, 480, gif, &error)) {
      std::fprintf(stderr, "replay_bench: %s\n", error.c_str());
    }
  });
  std::printf("gif_match_frames %lld\n", static_cast<long long>(match.frames));
  std::printf("gif_match_ms %.3f\n", gifMs);
  std::printf("gif_match_bytes %lld\n", static_cast<long long>(std::filesystem::file_size(gif)));
  std::filesystem::remove(gif);

  // Going back from frame 2,000 to frame 1,000 runs the first 1,000 frames again. The
  // computer's matches end sooner, so two people walk the forest for 2,000 frames: each
  // pushes the crosshair right, out of the view every few frames, which steps across the
  // map and draws a new forest, the dearest frame there is; every other frame finds no key
  // and makes all its 10,001 polls, as a match at a person's pace does.
  std::string walk = R"(["\r")";
  for (int i = 0; i < 500; ++i) walk += R"(, "c", {"idle": 1}, "6", {"idle": 1})";
  fd::HeadlessPlatform walking(
      fd::HeadlessPlatform::Options{fd::ParseKeyScript(walk + "]"), 43200.0, 10, false});
  fd::replay::ReplayRecorder recorder(walking, {4'320'000, 10});
  fd::Console walkConsole(recorder);
  fd::Match walked(walkConsole);
  try {
    walked.RunMatch();
  } catch (const fd::ProgramEnd&) {
  }
  const fd::replay::Replay longMatch = fd::app::FinishReplay(recorder, walked, {}, false);
  auto rerun1000 = [](const fd::replay::Replay& replayed) {
    return MedianMs([&] {
      fd::HeadlessPlatform headless(fd::app::ReplayOptions(replayed));
      headless.SetKeyTimes(replayed.keyTimes);
      fd::Console console(headless);
      fd::Match rerun(console);
      try {
        // The viewer runs the match the same way, showing nothing before the frame it seeks.
        rerun.OpenMatch();
        while (rerun.frames() < 1000) rerun.RunFrame();
      } catch (const fd::ProgramEnd&) {
      }
    });
  };
  const double seekMs = rerun1000(longMatch);
  // The dearest kind of stretch to go back over: frames that all find no key.
  fd::replay::Replay idle = longMatch;
  idle.keys = fd::ParseKeyScript(R"(["\r", {"idle": 2000}])");
  idle.keyTimes = {0};
  const double idleMs = rerun1000(idle);
  std::printf("rerun_idle_1000_ms %.3f\n", idleMs);

  // The viewer's going back: the point kept at frame 1,000 - kCheckpointFrames + 1 (the
  // worst case for a seek to frame 999), restored, and the match run on to frame 999.
  const std::int64_t kept = 1000 - fd::app::kCheckpointFrames;
  fd::HeadlessPlatform saving(fd::app::ReplayOptions(longMatch));
  saving.SetKeyTimes(longMatch.keyTimes);
  fd::Console savingConsole(saving);
  fd::Match saved(savingConsole);
  saved.OpenMatch();
  while (saved.frames() < kept) saved.RunFrame();
  const fd::Console::Saved console = savingConsole.Save();
  const double backMs = MedianMs([&] {
    fd::HeadlessPlatform headless = saving;
    fd::Console again(headless);
    fd::Match resumed(again);
    again.Restore(console);
    resumed.Resume(saved.state(), saved.frames());
    try {
      while (resumed.frames() < 999) resumed.RunFrame();
    } catch (const fd::ProgramEnd&) {
    }
  });
  std::printf("seek_back_1000_ms %.3f\n", backMs);
  std::printf("seek_back_frames %lld\n",
              static_cast<long long>(std::min<std::int64_t>(longMatch.frames, 1000)));
  std::printf("rerun_1000_ms %.3f\n", seekMs);
  return 0;
}
