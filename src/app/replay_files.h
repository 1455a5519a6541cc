// Replays and clips as files, for the native programs: a replay file read for playing, GIF
// clips of a replay, the replay folder's keeping of each match, and a hosted match's replay.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/replays.h"

namespace fd::app {

// Reads a replay file. Throws replay::ReplayError, whose message names the file.
[[nodiscard]] replay::Replay LoadReplay(const std::string& path);

// A GIF of the replay's pictures from frame `from` to frame `to` (inclusive; -1: to the
// end), `width` x `height` pixels. Returns false with `error` set when it cannot be written.
[[nodiscard]] bool WriteReplayGif(const replay::Replay& replay, std::int64_t from, std::int64_t to,
                                  int width, int height, const std::string& path,
                                  std::string* error);

// A GIF of the last `micros` of the replay, for the window's clip key.
[[nodiscard]] bool WriteLastSecondsGif(const replay::Replay& replay, Micros micros,
                                       const std::string& path, std::string* error);

// Writes the match's replay into the replay folder (the newest kKept kept). A failure is one
// line on standard error; the program goes on. Returns the file's path, or empty.
std::string KeepReplay(const replay::Replay& replay);

// The window's F12: the last ten seconds of the match recorded so far, as a GIF in the
// replay folder. Returns the note for the title.
[[nodiscard]] std::string SaveClip(const replay::Replay& soFar);

// A hosted match's replay: the recorder in front of the host's platform, kept when the
// match ends. With `off` it passes everything through and keeps nothing.
class HostedReplay {
 public:
  HostedReplay(Platform& host, bool off);
  // The platform the game stands on, with the recorder in front; below() is the one under
  // the recorder, for what is not the match's (the question between two matches).
  [[nodiscard]] Platform& platform();
  [[nodiscard]] Platform& below() { return host_; }
  // Keeps the match's replay; recording starts afresh for the next match.
  void Keep(const Match& match);
  // A key for the next match's game to read first (see ReplayRecorder::Carry).
  void Carry(KeyPress key);
  // The match recorded so far (for a clip), or nothing when off.
  [[nodiscard]] std::optional<replay::Replay> Current() const;

 private:
  Platform& host_;
  std::optional<replay::ReplayRecorder> recorder_;
};

}  // namespace fd::app
