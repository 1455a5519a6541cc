/*
 * Completes recorded matches and plays them back by running the real game on a platform fed with
 * the recorded keys and clock. PlayReplay runs straight through, showing changed pictures to a
 * hook and reporting the frames and clock reached. WatchReplay first uses it to learn the match's
 * length, then runs the match frame by frame through a viewer, starting over from a checkpoint
 * whenever the viewer throws a Seek.
 */
#include "app/replays.h"

#include <vector>

#include "console/console.h"
#include "platform/platform_wrapper.h"
#include "replay/replay_viewer.h"

namespace fd::app {

namespace {

// Passes every call to the replay's platform and shows each picture to a hook.
class Watched final : public PlatformWrapper {
 public:
  Watched(Platform& inner, const PictureHook& hook, std::function<std::int64_t()> frames)
      : PlatformWrapper(inner), hook_(hook), frames_(std::move(frames)) {}
  void Present(const Picture& picture) override {
    // A picture presented again with the same version is not shown to the hook twice.
    if (hook_ && picture.version != shown_) {
      shown_ = picture.version;
      hook_(picture, inner().Monotonic(), frames_());
    }
  }

 private:
  const PictureHook& hook_;
  std::function<std::int64_t()> frames_;
  // Starts at the largest value, so that a first picture of version 0 still counts as new.
  std::uint64_t shown_ = ~std::uint64_t{0};
};

}  // namespace

std::string MatchResult(const Match& match) {
  // Player 1 is tested first, so if both are at zero the bottom wins.
  if (match.state().player(1).health <= 0) return "bottom wins";
  if (match.state().player(2).health <= 0) return "top wins";
  return "unfinished";
}

replay::Replay FinishReplay(replay::ReplayRecorder& recorder, const Match& match,
                            const std::vector<replay::Seat>& seats, bool hosted) {
  replay::Replay out = recorder.TakeReplay();
  out.programVersion = FD_VERSION;
  // Any other number of seats leaves those the recorder gave.
  if (seats.size() == 2) out.seats = seats;
  out.hosted = hosted;
  out.result = MatchResult(match);
  out.frames = match.frames();
  return out;
}

HeadlessPlatform::Options ReplayOptions(const replay::Replay& replay) {
  HeadlessPlatform::Options options;
  options.script = replay.keys;
  options.clockSeconds = static_cast<double>(replay.clockHundredths) / 100.0;
  options.pollMicros = replay.pollMicros;
  return options;
}

ReplayEnd PlayReplay(const replay::Replay& replay, const PictureHook& hook) {
  HeadlessPlatform headless(ReplayOptions(replay));
  headless.SetKeyTimes(replay.keyTimes);
  // The wrapper must exist before the match that counts the frames, so the count goes through this
  // pointer; the hook must not run before it is set.
  const Match* running = nullptr;
  Watched watched(headless, hook, [&running] { return running->frames(); });
  Console console(watched);
  Match match(console);
  running = &match;
  ReplayEnd end;
  try {
    match.RunMatch();
  } catch (const ProgramEnd& e) {
    end.ended = e.why == ProgramEnd::Why::kEnded;
  }
  end.frames = match.frames();
  end.clock = headless.Monotonic();
  return end;
}

int WatchReplay(Platform& display, const replay::Replay& replay,
                const std::function<void(const std::string&)>& setTitle,
                std::int64_t checkpointFrames) {
  const ReplayEnd whole = PlayReplay(replay, {});
  replay::ReplayViewer viewer(display, replay, {setTitle, whole.frames});
  // The whole match at frame boundaries it has passed: its state, the console's and the
  // replay's platform's. Nothing else carries over from one frame to the next.
  struct Checkpoint {
    std::int64_t frame = 0;
    MatchState state;
    Console::Saved console;
    HeadlessPlatform script;
  };
  std::vector<Checkpoint> checkpoints;
  std::int64_t from = 0;
  for (;;) {
    Console console(viewer);
    Match match(console);
    viewer.Restart(from, [&match] { return match.frames(); });
    try {
      try {
        // Going back starts from the last point kept at or before the frame it goes to.
        const Checkpoint* start = nullptr;
        // Checkpoints are in rising frame order, so the last that fits is the nearest: with 100,
        // 200 and 300 kept, going to 250 starts at 200 and re-runs 50 frames.
        for (const Checkpoint& c : checkpoints) {
          if (c.frame <= from) start = &c;
        }
        if (start != nullptr) {
          viewer.RestoreScript(start->script);
          console.Restore(start->console);
          match.Resume(start->state, start->frame);
        } else {
          match.OpenMatch();
        }
        for (;;) {
          const std::int64_t frame = match.frames();
          // Taken before the frame runs, and only beyond the last one kept, so frames passed again
          // after going back add no duplicates and the order holds.
          if (frame > 0 && frame % checkpointFrames == 0 &&
              (checkpoints.empty() || checkpoints.back().frame < frame)) {
            checkpoints.push_back({frame, match.state(), console.Save(), viewer.script()});
          }
          match.RunFrame();
        }
      } catch (const ProgramEnd& end) {
        // Unless the display was closed, it was the replay that ended, and its last picture is
        // held. This handler lies inside the outer try, so a Seek or ProgramEnd thrown while
        // holding reaches the handlers below.
        if (viewer.closed()) return end.exitCode;
        viewer.HoldAtEnd(console.screen().picture());
      }
    } catch (const replay::ReplayViewer::Seek& seek) {
      from = seek.frame;
    } catch (const ProgramEnd& end) {
      return end.exitCode;
    }
  }
}

}  // namespace fd::app
