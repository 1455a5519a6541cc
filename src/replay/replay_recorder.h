// The replay recorder: a platform wrapper in front of the game that writes down what the
// match took, so a replay file can rebuild it. It hands the game one key at a time, as the
// headless runner does, and notes each key with the time it came and the idle frames
// between keys. It also gives the game its time of day: a match clock that starts at the
// inner platform's time of day and moves as a replay's clock moves (each idle frame's polls
// add their paced time, and a key brings it up to the time the key came), so every random
// draw of the match can be drawn again from the file. On a paced platform that clock stays
// within a frame of the real one.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "platform/platform_wrapper.h"
#include "replay/replay_file.h"

namespace fd::replay {

class ReplayRecorder final : public PlatformWrapper {
 public:
  static constexpr std::size_t kHeldKeys = 15;  // presses kept for the game, as its queue

  struct Options {
    // The time of day the clock starts at, hundredths since midnight; below 0: the inner
    // platform's time of day now.
    std::int64_t clockHundredths = -1;
    // Virtual microseconds an empty key poll adds (the window's pace: 10); 0 keeps the
    // clock at its start, as the runner's frozen clock does.
    Micros pollMicros = 10;
  };

  ReplayRecorder(Platform& inner, Options options);

  void TakeKeys(KeySink& sink, KeyAsk ask) override;
  // A run of empty polls goes to the inner platform whole (so the window sleeps it off in
  // one wait), counted into the idle frames as the polls one by one would be.
  int PollKeys(KeySink& sink, int polls) override;
  [[nodiscard]] TimeOfDay LocalTime() override;

  // The match recorded so far, its header's clock and keys filled in (the caller adds who
  // played, the result and the frames). Recording goes on from here as a new match, its
  // clock starting at the inner platform's time of day.
  [[nodiscard]] Replay TakeReplay();
  // The match recorded so far, recording unchanged.
  [[nodiscard]] Replay Current() const;
  // A key typed before this match began (at the question between two matches) that the
  // game is to read first: it reaches the game through the recorder, so the replay holds it.
  void Carry(KeyPress key) { held_.Push(key); }

 private:
  class Held final : public KeySink {
   public:
    [[nodiscard]] bool Empty() const override { return keys.empty(); }
    void Push(KeyPress key) override {
      if (keys.size() < kHeldKeys) keys.push_back(key);
    }
    std::deque<KeyPress> keys;
  };

  void Start();
  void Deliver(KeySink& sink, KeyPress key, bool moveClock);
  void FlushIdle(std::vector<ScriptItem>& keys) const;
  void CountEmptyPolls(std::int64_t polls);

  Options options_;
  Held held_;
  std::int64_t startHundredths_ = 0;
  Micros innerStart_ = 0;  // the inner platform's monotonic clock at the start
  Micros now_ = 0;         // the match clock, microseconds since the start
  std::string date_;
  std::vector<ScriptItem> keys_;
  std::vector<Micros> keyTimes_;
  std::int64_t emptyPolls_ = 0;  // empty polls of the current frame
  std::int64_t idleFrames_ = 0;  // idle frames since the last key
};

// The date and time now in UTC, ISO 8601 to the second.
[[nodiscard]] std::string UtcNow();

}  // namespace fd::replay
