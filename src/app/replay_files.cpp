/*
 * Turns replays into files and back: loads them, renders stretches of them as GIFs, and stores
 * finished matches in the replay folder. Both GIF writers play the replay again through
 * PlayReplay, whose hook hands each picture with its time and frame to a clip that writes to the
 * file. During a hosted match a recorder stands in front of the host's platform; its recording so
 * far can feed SaveClip, and Keep passes the finished one to KeepReplay. Failures to write come
 * back as text, a false or an empty path rather than as exceptions thrown here.
 */
#include "app/replay_files.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "replay/gif_clip.h"
#include "replay/replay_folder.h"

namespace fd::app {

replay::Replay LoadReplay(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // Thrown outside the try below, so the path is not put into the message twice.
  if (!in) throw replay::ReplayError("cannot read the replay \"" + path + "\"");
  try {
    // No more of the file is read than a replay may hold: a huge file is refused unread.
    return replay::ReadReplay(in);
  } catch (const replay::ReplayError& e) {
    throw replay::ReplayError("\"" + path + "\": " + e.what());
  }
}

bool WriteReplayGif(const replay::Replay& replay, std::int64_t from, std::int64_t to, int width,
                    int height, const std::string& path, std::string* error) {
  // Declared before the clip because the sink is given its address; a file that fails to open is
  // reported before any of the replay is run.
  std::string opening;
  replay::GifClip clip(replay::FileSink(path, &opening), width, height);
  if (!opening.empty()) {
    *error = opening;
    return false;
  }
  const PictureHook hook = [&](const Picture& picture, Micros at, std::int64_t frame) {
    // Both ends count: with from 100 and to 199, frames 100 and 199 are in the clip. A negative
    // `to` leaves the end open.
    if (frame >= from && (to < 0 || frame <= to)) clip.Add(picture, at);
  };
  // The run stops once the last frame of the clip has run: nothing after it is played.
  static_cast<void>(PlayReplay(replay, hook, to));
  return clip.Finish(error);
}

bool WriteLastSecondsGif(const replay::Replay& replay, Micros micros, const std::string& path,
                         std::string* error) {
  // The replay's clock at its end says where the last seconds begin; the pictures before
  // them are run, not kept.
  const Micros end = PlayReplay(replay, {}).clock;
  // The replay is played twice, first for its length and now for its pictures. With a clock of
  // 25,000,000 and micros of 10,000,000 the clip begins at 15,000,000; a replay shorter than
  // micros gives a negative start, so every picture goes in.
  std::string opening;
  replay::GifClip clip(replay::FileSink(path, &opening));
  if (!opening.empty()) {
    *error = opening;
    return false;
  }
  Picture before{};
  std::vector<std::uint8_t> beforePixels;
  bool started = false;
  const PictureHook hook = [&](const Picture& picture, Micros at, std::int64_t /*frame*/) {
    if (at < end - micros) {
      // The picture on screen when the clip begins opens it.
      beforePixels.assign(picture.pixels, picture.pixels + kScreenWidth * kScreenHeight);
      // The copied struct still points at the caller's pixels, so it is turned to the copy held
      // here.
      before = picture;
      before.pixels = beforePixels.data();
      return;
    }
    // The held picture is stamped with the clip's start, not its own earlier time, so the clip
    // does not begin too soon.
    if (!started && !beforePixels.empty()) clip.Add(before, end - micros);
    started = true;
    clip.Add(picture, at);
  };
  static_cast<void>(PlayReplay(replay, hook));
  // Nothing new was shown in the last seconds, so the clip is the one picture that stood through
  // them.
  if (!started && !beforePixels.empty()) clip.Add(before, end - micros);
  return clip.Finish(error);
}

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
  // `made` stays clear when there is no folder at all, so both are tested. A folder that already
  // exists sets no error.
  if (!folder || made) return "no folder for the clip";
  const std::filesystem::path path = replay::NewFileName(*folder, ".gif");
  std::string error;
  if (!WriteLastSecondsGif(soFar, kClipMicros, path.string(), &error)) return "no clip: " + error;
  return "clip saved: " + path.string();
}

HostedReplay::HostedReplay(Platform& host, bool off) : host_(host) {
  // An empty recorder_ is what "off" means to every other method here.
  if (!off) recorder_.emplace(host, replay::ReplayRecorder::Options{});
}

Platform& HostedReplay::platform() {
  return recorder_ ? static_cast<Platform&>(*recorder_) : host_;
}

std::optional<replay::Replay> HostedReplay::Current() const {
  if (!recorder_) return std::nullopt;
  return recorder_->Current();
}

void HostedReplay::Carry(KeyPress key) {
  if (recorder_) recorder_->Carry(key);
}

void HostedReplay::Keep(const Match& match) {
  if (!recorder_) return;
  // The first seat keeps its defaults; the second is marked as the online player.
  const std::vector<replay::Seat> seats = {{}, {replay::Seat::Who::kOnline, 0}};
  static_cast<void>(KeepReplay(FinishReplay(*recorder_, match, seats, true)));
}

}  // namespace fd::app
