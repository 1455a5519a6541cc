// A replay's keys as the platform its match runs on: the keys one at a time, the virtual
// clock that each empty poll moves and each key brings up to the time it came, and the time
// of day that clock gives, as the headless runner plays a replay. The keys are the replay's
// own, shared and never copied; all that moves is a small position in them, which can be
// saved and taken back, so a viewer can keep many points of a long match at little cost.
// Nothing is shown and tones are over at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/platform.h"
#include "replay/replay_file.h"

namespace fd::replay {

class ReplayKeys final : public Platform {
 public:
  // Where the keys stand: everything that changes as the match takes them.
  struct Position {
    std::size_t next = 0;       // the next item of the replay's keys
    std::int64_t idleLeft = 0;  // empty polls left of the current idle item
    Micros now = 0;             // virtual microseconds since the match's clock started
    std::size_t keysTaken = 0;  // key items handed over so far
    friend bool operator==(const Position&, const Position&) = default;
  };

  explicit ReplayKeys(std::shared_ptr<const Replay> replay);

  // When `decided` says the match is over, the line reader's ask for the replay's last key,
  // when it is Enter, finds the keys used up instead: that Enter only left the end screen,
  // and a replay is watched to the end screen, not to the empty text screen after it.
  void HoldBackClosingEnter(std::function<bool()> decided) { decided_ = std::move(decided); }

  [[nodiscard]] Position position() const { return at_; }
  void Restore(const Position& position) { at_ = position; }
  [[nodiscard]] const Replay& replay() const { return *replay_; }

  void Present(const Picture& /*picture*/) override {}
  // Ends the run by throwing ProgramEnd{kScriptUsedUp} when the keys are used up and the
  // game asks for one (a poll or the line reader; a passive look finds nothing).
  void TakeKeys(KeySink& sink, KeyAsk ask) override;
  // A run of empty polls (an idle item's) is counted and timed in one step.
  int PollKeys(KeySink& sink, int polls) override;
  void WaitUntil(Micros deadline) override;
  void StartTone(int /*hz*/, Micros /*duration*/) override {}
  void StopTone() override {}
  [[nodiscard]] bool ToneSounding() override { return false; }
  [[nodiscard]] TimeOfDay LocalTime() override;
  [[nodiscard]] Micros Monotonic() override { return at_.now; }

 private:
  void PassAwaits();
  void StartIdle();
  [[nodiscard]] bool ClosingEnterNext() const;

  std::shared_ptr<const Replay> replay_;
  std::size_t lastKey_ = 0;  // the index of the replay's last key item (size: none)
  std::function<bool()> decided_;
  Position at_;
};

}  // namespace fd::replay
