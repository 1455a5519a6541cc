// Fuzz target for the replay file's reader and the replay it reads: whatever bytes arrive,
// the reader either returns a replay within its bounds (1 MiB, times up to 2^53
// microseconds) whose times fit its keys or throws ReplayError with a one-line message; a
// short replay that reads is then played to its end. Any other exception, a crash, or a
// replay that breaks the reader's promises is a finding.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "app/replays.h"
#include "replay/replay_file.h"

namespace {

[[noreturn]] void Finding(const char* what) {
  std::fprintf(stderr, "replay_file_fuzz: %s\n", what);
  std::abort();
}

constexpr std::int64_t kLongestPlayed = 300;              // frames of idle items played, at most
constexpr fd::Micros kLatestKey = 9'007'199'254'740'992;  // 2^53 microseconds

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view json(reinterpret_cast<const char*>(data), size);
  fd::replay::Replay replay;
  try {
    replay = fd::replay::ParseReplay(json);
  } catch (const fd::replay::ReplayError& error) {
    const std::string_view said = error.what();
    if (said.empty() || said.find('\n') != std::string_view::npos) Finding("not one line");
    return 0;
  }
  if (size > fd::replay::kReplayLimits.bytes) Finding("a file past the bound read");
  if (replay.keyTimes.size() != fd::replay::KeyCount(replay.keys)) Finding("times misfit keys");
  if (!replay.keyTimes.empty() && replay.keyTimes.back() > kLatestKey) Finding("a late key");
  for (std::size_t i = 1; i < replay.keyTimes.size(); ++i) {
    if (replay.keyTimes[i] < replay.keyTimes[i - 1]) Finding("times go back");
  }
  if (replay.clockHundredths < 0 || replay.clockHundredths >= 8'640'000) Finding("clock");
  std::int64_t idle = 0;
  for (const fd::ScriptItem& item : replay.keys) {
    if (item.kind == fd::ScriptItem::Kind::kIdle) idle += item.idlePolls / fd::kPollsPerIdleFrame;
  }
  if (idle <= kLongestPlayed && replay.keys.size() <= 2000) {
    static_cast<void>(fd::app::PlayReplay(replay, {}));
  }
  return 0;
}
