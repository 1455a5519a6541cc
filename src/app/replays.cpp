#include "app/replays.h"

#include <memory>
#include <vector>

#include "app/match_timeline.h"
#include "console/console.h"
#include "platform/platform_wrapper.h"
#include "replay/replay_keys.h"
#include "replay/replay_viewer.h"

namespace fd::app {

namespace {

// Passes every call to the replay's platform and shows each picture to a hook.
class Watched final : public PlatformWrapper {
 public:
  Watched(Platform& inner, const PictureHook& hook, std::function<std::int64_t()> frames)
      : PlatformWrapper(inner), hook_(hook), frames_(std::move(frames)) {}
  void Present(const Picture& picture) override {
    if (hook_ && picture.version != shown_) {
      shown_ = picture.version;
      hook_(picture, inner().Monotonic(), frames_());
    }
  }
  // The hook sees pictures only: a run of polls goes to the keys in one step.
  int PollKeys(KeySink& sink, int polls) override { return inner().PollKeys(sink, polls); }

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

ReplayEnd PlayReplay(const replay::Replay& replay, const PictureHook& hook,
                     std::int64_t lastFrame) {
  // The caller's replay outlives the run: the keys are shared with it, not copied.
  replay::ReplayKeys keys(std::shared_ptr<const replay::Replay>(
      &replay, [](const replay::Replay* /*kept by the caller*/) {}));
  const MatchTimeline* running = nullptr;
  Watched watched(keys, hook, [&running] { return running->match().frames(); });
  MatchTimeline timeline(watched, keys, MatchTimeline::kFirstSpacing, 0);
  running = &timeline;
  keys.HoldBackClosingEnter([&timeline] { return timeline.Decided(); });
  ReplayEnd end;
  try {
    timeline.Run(lastFrame < 0 ? MatchTimeline::kNoEnd : lastFrame + 1);
  } catch (const ProgramEnd& e) {
    end.ended = e.why == ProgramEnd::Why::kEnded;
    // The end screen is drawn but never shown while the keys come at once: the hook sees
    // the screen the run ended on, as the runner's own last picture.
    watched.Present(timeline.console().screen().picture());
  }
  end.frames = timeline.match().frames();
  end.clock = keys.Monotonic();
  return end;
}

int WatchReplay(Platform& display, const replay::Replay& replay,
                const std::function<void(const std::string&)>& setTitle,
                std::int64_t checkpointFrames) {
  // The header's frame count serves the title until the end is reached: nothing is run
  // ahead of what is shown, so a replay of any length opens at once.
  replay::ReplayViewer viewer(display, std::make_shared<const replay::Replay>(replay),
                              {setTitle, replay.frames});
  MatchTimeline timeline(viewer, viewer.keys(), checkpointFrames);
  viewer.keys().HoldBackClosingEnter([&timeline] { return timeline.Decided(); });
  std::int64_t from = 0;
  for (;;) {
    try {
      try {
        // Going back starts from the last point kept at or before the frame it goes to.
        timeline.StartFrom(from);
        viewer.Restart(from, [&timeline] { return timeline.match().frames(); });
        timeline.Run();
      } catch (const ProgramEnd& end) {
        if (viewer.closed()) return end.exitCode;
        viewer.HoldAtEnd(timeline.console().screen().picture());
      }
    } catch (const replay::ReplayViewer::Seek& seek) {
      from = seek.frame;
    } catch (const ProgramEnd& end) {
      return end.exitCode;
    }
  }
}

}  // namespace fd::app
