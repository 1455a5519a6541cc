// The headless runner in real time, for runs against other programs (an online match):
// empty key polls and waits take real time, paced as the window paces them, and the
// script's keys come one at a time as a person types them, one every keyMicros, an idle
// item waiting its frames at 100 ms each, an await until the picture shows its screen. The game's
// own clock stays virtual and frozen at the time of day it was given, so a record of the keys
// replays on the headless runner exactly. A used-up script is a person who stopped typing: the run
// goes on. Tones are recorded. Wake() may be called from any thread to end a sleep early (a key
// came from elsewhere).
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/headless/headless_platform.h"
#include "platform/headless/key_script.h"
#include "platform/platform.h"
#include "platform/poll_pacer.h"

namespace fd {

class RealtimePlatform final : public Platform {
 public:
  static constexpr Micros kIdleFrameMicros = 100'000;  // real time of one idle frame

  struct Options {
    std::vector<ScriptItem> script;
    double clockSeconds = 43200.0;  // the frozen time of day, seconds since midnight
    Micros keyMicros = 150'000;     // real time between the script's keys
    PollPacing pacing{};            // the empty polls' pace (another only in tests)
  };

  explicit RealtimePlatform(Options options);

  // Nothing is shown, but a new picture starts a frame: the polls before it take their time
  // first, as in the window.
  void Present(const Picture& picture) override;
  void TakeKeys(KeySink& sink, KeyAsk ask) override;
  void WaitUntil(Micros deadline) override;
  void StartTone(int hz, Micros duration) override { tones_.push_back({hz, duration}); }
  void StopTone() override {}
  [[nodiscard]] bool ToneSounding() override { return false; }
  [[nodiscard]] TimeOfDay LocalTime() override;
  [[nodiscard]] Micros Monotonic() override { return 0; }

  void Wake();

  [[nodiscard]] const std::vector<ToneRecord>& tones() const { return tones_; }

 private:
  void SleepUntil(Micros realUntil);

  std::vector<ScriptItem> script_;
  std::size_t next_ = 0;
  Micros nextDue_ = -1;  // real time the next item is due; -1 until the first ask
  Micros keyMicros_;
  std::uint32_t polls_ = 0;
  std::int64_t startHundredths_;
  // The window's pacing: long sleeps between looks at the clock, and the time the polls
  // still owe paid off at each new picture, so frames keep their pace without waking the
  // thread every few milliseconds.
  PollPacer pacer_;
  std::uint64_t shownVersion_ = 0;              // the version of the last picture presented
  ScreenKind shownScreen_ = ScreenKind::kText;  // its screen, for the script's awaits
  bool shownAny_ = false;
  std::vector<ToneRecord> tones_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool woken_ = false;
};

}  // namespace fd
