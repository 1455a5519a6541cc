// The headless platform: the same game, with no window and no sound. Keys come from a
// script one at a time, the clock is virtual and moves only by a fixed amount per empty key
// poll (the time of day it gives then steps in the PC's whole clock ticks), and tones are recorded
// and over at once. When the game asks for a key and the script is used up, it ends the run by
// throwing ProgramEnd{kScriptUsedUp}.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include "platform/headless/key_script.h"
#include "platform/platform.h"

namespace fd {

struct ToneRecord {
  int hz = 0;
  Micros duration = 0;  // microseconds
  friend bool operator==(const ToneRecord&, const ToneRecord&) = default;
};

class HeadlessPlatform final : public Platform {
 public:
  struct Options {
    std::vector<ScriptItem> script;
    double clockSeconds = 43200.0;  // time of day at the start, seconds since midnight
    // Virtual time each empty key poll adds. At 0 the clock stays at clockSeconds (to the
    // hundredth); above 0 the time of day reads as the PC's clock did at clockSeconds plus
    // the virtual time, so it starts at the tick clockSeconds falls in.
    Micros pollMicros = 0;
    // When set, a key poll after the script is used up finds nothing and spends the poll's
    // time instead of ending the run, so a match can go on with keys from elsewhere (the
    // computer opponent); the line reader still ends the run when the script is used up.
    bool pollsOutlastScript = false;
  };

  explicit HeadlessPlatform(Options options);

  // Nothing is shown: the runner writes the screen when the run stops.
  void Present(const Picture& /*picture*/) override {}
  void TakeKeys(KeySink& sink, KeyAsk ask) override;
  // A run of empty polls (an idle item's, or those after a used-up script that polls
  // outlast) is counted and timed in one step; a poll that may find a key goes on its own.
  int PollKeys(KeySink& sink, int polls) override;
  void WaitUntil(Micros deadline) override;
  void StartTone(int hz, Micros duration) override;
  void StopTone() override {}
  [[nodiscard]] bool ToneSounding() override { return false; }
  [[nodiscard]] TimeOfDay LocalTime() override;
  [[nodiscard]] Micros Monotonic() override { return now_; }

  // One time for each key item of the script (microseconds since the start, never
  // decreasing): the virtual clock moves on to a key's time before the key is taken, so a
  // replay reads the clock its match read.
  void SetKeyTimes(std::vector<Micros> times) { keyTimes_ = std::move(times); }

  // Appends to the script (for in-process tests that feed keys as they go).
  void AddKeys(const std::vector<ScriptItem>& items);

  [[nodiscard]] const std::vector<ToneRecord>& tones() const { return tones_; }
  [[nodiscard]] std::int64_t polls() const { return polls_; }
  [[nodiscard]] bool scriptUsedUp() const;

 private:
  std::vector<ScriptItem> script_;
  std::size_t next_ = 0;        // next script item
  std::int64_t idleLeft_ = 0;   // empty polls left of the current idle item
  Micros startHundredths_ = 0;  // the start time of day, in hundredths
  Micros now_ = 0;              // virtual microseconds since the start
  Micros pollMicros_ = 0;
  bool pollsOutlastScript_ = false;
  std::int64_t polls_ = 0;
  std::vector<Micros> keyTimes_;
  std::size_t keysTaken_ = 0;  // key items handed over so far
  std::vector<ToneRecord> tones_;
};

}  // namespace fd
