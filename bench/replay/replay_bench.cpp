// Replays' figures, one "name value" line each, medians of 5 runs: a GIF clip of a whole
// 300-frame match (the computer playing both players) written from its replay, in
// milliseconds and bytes; and going back 1,000 frames in the viewer (from frame 2,000 to
// frame 1,000), which takes the match back to the last point it kept at or before the frame
// and re-runs it from there unseen: at worst kCheckpointFrames - 1 frames, in milliseconds.
// Beside it, for scale, a re-run of 1,000 frames from the match's start, half of them and
// all of them frames that find no key. And the viewer over a walk of 18,000 frames (half an
// hour at a person's pace) on a display that answers at once: the memory it takes beyond
// what the program held before (its peak resident set, reset before it starts, less the
// resident set then, in MB), End from the start (every frame run unseen, points kept on
// the way) and Left from the end (one frame back, re-run from the point kept before it),
// in milliseconds.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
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

// Two people walk the forest, `pairs` times two keys each with an idle frame after each.
fd::replay::Replay Walked(int pairs) {
  std::string walk = R"(["\r")";
  for (int i = 0; i < pairs; ++i) walk += R"(, "c", {"idle": 1}, "6", {"idle": 1})";
  fd::HeadlessPlatform walking(
      fd::HeadlessPlatform::Options{fd::ParseKeyScript(walk + "]"), 43200.0, 10, false});
  fd::replay::ReplayRecorder recorder(walking, {4'320'000, 10});
  fd::Console console(recorder);
  fd::Match walked(console);
  try {
    walked.RunMatch();
  } catch (const fd::ProgramEnd&) {
  }
  return fd::app::FinishReplay(recorder, walked, {}, false);
}

// A field of /proc/self/status in kB ("VmRSS", "VmHWM").
long StatusKb(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
  }
  return 0;
}

// A display whose clock jumps to each deadline and whose person presses each key once the
// title ends with its words, noting the time; it closes once the steps are done.
class QuickDisplay final : public fd::Platform {
 public:
  struct Step {
    std::string words;
    fd::KeyPress key;
  };
  explicit QuickDisplay(std::vector<Step> steps) : steps_(std::move(steps)) {}
  void Present(const fd::Picture& /*picture*/) override {}
  void TakeKeys(fd::KeySink& sink, fd::KeyAsk /*ask*/) override {
    if (next_ == steps_.size()) throw fd::ProgramEnd{};
    const std::string& words = steps_[next_].words;
    if (title.size() < words.size() ||
        title.compare(title.size() - words.size(), words.size(), words) != 0) {
      return;
    }
    pressedAt.push_back(std::chrono::steady_clock::now());
    sink.Push(steps_[next_++].key);
  }
  void WaitUntil(fd::Micros deadline) override { now_ = std::max(now_, deadline); }
  void StartTone(int /*hz*/, fd::Micros /*duration*/) override {}
  void StopTone() override {}
  [[nodiscard]] bool ToneSounding() override { return false; }
  [[nodiscard]] fd::TimeOfDay LocalTime() override { return {}; }
  [[nodiscard]] fd::Micros Monotonic() override { return now_ += 7; }

  std::string title;
  std::vector<std::chrono::steady_clock::time_point> pressedAt;

 private:
  std::vector<Step> steps_;
  std::size_t next_ = 0;
  fd::Micros now_ = 0;
};

// The viewer's figures over a long walk (see the head of this file).
void ViewerFigures() {
  const fd::replay::Replay walk = Walked(4500);
  QuickDisplay display({{" - 1x", fd::KeyPress::Extended(0x4F)},                // End
                        {" - end - unfinished", fd::KeyPress::Extended(0x4B)},  // Left
                        {" - paused", fd::KeyPress::Char(27)}});                // Esc
  // The peak resident set starts again from the resident set now.
  std::ofstream("/proc/self/clear_refs") << "5";
  const long before = StatusKb("VmRSS");
  static_cast<void>(fd::app::WatchReplay(
      display, walk, [&display](const std::string& title) { display.title = title; }));
  const long peak = StatusKb("VmHWM");
  auto ms = [&display](std::size_t from) {
    return std::chrono::duration<double, std::milli>(display.pressedAt[from + 1] -
                                                     display.pressedAt[from])
        .count();
  };
  std::printf("viewer_long_frames %lld\n", static_cast<long long>(walk.frames));
  std::printf("viewer_long_extra_mb %.3f\n", static_cast<double>(peak - before) / 1024.0);
  if (display.pressedAt.size() == 3) {
    std::printf("viewer_long_end_ms %.3f\n", ms(0));
    std::printf("viewer_long_back_ms %.3f\n", ms(1));
  }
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

// The going back figures (see the head of this file).
void SeekFigures() {
  // Going back from frame 2,000 to frame 1,000 runs the first 1,000 frames again. The
  // computer's matches end sooner, so two people walk the forest for 2,000 frames: each
  // pushes the crosshair right, out of the view every few frames, which steps across the
  // map and draws a new forest, the dearest frame there is; every other frame finds no key
  // and makes all its 10,001 polls, as a match at a person's pace does.
  const fd::replay::Replay longMatch = Walked(500);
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

  SeekFigures();
  ViewerFigures();
  return 0;
}
