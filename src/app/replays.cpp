#include "app/replays.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "console/console.h"
#include "platform/platform_wrapper.h"
#include "replay/gif_clip.h"
#include "replay/replay_folder.h"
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

 private:
  const PictureHook& hook_;
  std::function<std::int64_t()> frames_;
  std::uint64_t shown_ = ~std::uint64_t{0};
};

}  // namespace

std::string MatchResult(const Match& match) {
  if (match.state().player(1).health <= 0) return "bottom wins";
  if (match.state().player(2).health <= 0) return "top wins";
  return "unfinished";
}

replay::Replay FinishReplay(replay::ReplayRecorder& recorder, const Match& match,
                            const std::vector<replay::Seat>& seats, bool hosted) {
  replay::Replay out = recorder.TakeReplay();
  out.programVersion = FD_VERSION;
  if (seats.size() == 2) out.seats = seats;
  out.hosted = hosted;
  out.result = MatchResult(match);
  out.frames = match.frames();
  return out;
}

replay::Replay LoadReplay(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw replay::ReplayError("cannot read the replay \"" + path + "\"");
  std::ostringstream text;
  text << in.rdbuf();
  try {
    return replay::ParseReplay(text.str());
  } catch (const replay::ReplayError& e) {
    throw replay::ReplayError("\"" + path + "\": " + e.what());
  }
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

bool WriteReplayGif(const replay::Replay& replay, std::int64_t from, std::int64_t to, int width,
                    int height, const std::string& path, std::string* error) {
  replay::GifClip clip(width, height);
  const PictureHook hook = [&](const Picture& picture, Micros at, std::int64_t frame) {
    if (frame >= from && (to < 0 || frame <= to)) clip.Add(picture, at);
  };
  static_cast<void>(PlayReplay(replay, hook));
  return clip.Write(path, error);
}

bool WriteLastSecondsGif(const replay::Replay& replay, Micros micros, const std::string& path,
                         std::string* error) {
  // The replay's clock at its end says where the last seconds begin; the pictures before
  // them are run, not kept.
  const Micros end = PlayReplay(replay, {}).clock;
  replay::GifClip clip;
  Picture before{};
  std::vector<std::uint8_t> beforePixels;
  bool started = false;
  const PictureHook hook = [&](const Picture& picture, Micros at, std::int64_t /*frame*/) {
    if (at < end - micros) {
      // The picture on screen when the clip begins opens it.
      beforePixels.assign(picture.pixels, picture.pixels + kScreenWidth * kScreenHeight);
      before = picture;
      before.pixels = beforePixels.data();
      return;
    }
    if (!started && !beforePixels.empty()) clip.Add(before, end - micros);
    started = true;
    clip.Add(picture, at);
  };
  static_cast<void>(PlayReplay(replay, hook));
  if (!started && !beforePixels.empty()) clip.Add(before, end - micros);
  return clip.Write(path, error);
}

int WatchReplay(Platform& display, const replay::Replay& replay,
                const std::function<void(const std::string&)>& setTitle) {
  const ReplayEnd whole = PlayReplay(replay, {});
  replay::ReplayViewer viewer(display, replay, {setTitle, whole.frames});
  std::int64_t from = 0;
  for (;;) {
    Console console(viewer);
    Match match(console);
    viewer.Restart(from, [&match] { return match.frames(); });
    try {
      try {
        match.RunMatch();
      } catch (const ProgramEnd& end) {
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

namespace fd::app {

std::string KeepReplay(const replay::Replay& replay) {
  const std::optional<std::filesystem::path> folder = replay::ReplayFolder();
  if (!folder) {
    std::fprintf(stderr, "forestduel: no folder for replays (neither XDG_DATA_HOME nor HOME)\n");
    return {};
  }
  std::string error;
  const std::optional<std::filesystem::path> path = replay::SaveReplay(*folder, replay, &error);
  if (!path) {
    std::fprintf(stderr, "forestduel: %s\n", error.c_str());
    return {};
  }
  return path->string();
}

std::string SaveClip(const replay::Replay& soFar) {
  constexpr Micros kClipMicros = 10'000'000;
  const std::optional<std::filesystem::path> folder = replay::ReplayFolder();
  std::error_code made;
  if (folder) std::filesystem::create_directories(*folder, made);
  if (!folder || made) return "no folder for the clip";
  const std::filesystem::path path = replay::NewFileName(*folder, ".gif");
  std::string error;
  if (!WriteLastSecondsGif(soFar, kClipMicros, path.string(), &error)) return "no clip: " + error;
  return "clip saved: " + path.string();
}

}  // namespace fd::app

namespace fd::app {

HostedReplay::HostedReplay(Platform& host, bool off) : host_(host) {
  if (!off) recorder_.emplace(host, replay::ReplayRecorder::Options{});
}

Platform& HostedReplay::platform() {
  return recorder_ ? static_cast<Platform&>(*recorder_) : host_;
}

void HostedReplay::Keep(const Match& match) {
  if (!recorder_) return;
  const std::vector<replay::Seat> seats = {{}, {replay::Seat::Who::kOnline, 0}};
  static_cast<void>(KeepReplay(FinishReplay(*recorder_, match, seats, true)));
}

}  // namespace fd::app
