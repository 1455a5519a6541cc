// The pace of the game's empty key polls. The game counts its frames in polls: an idle
// frame is 10,001 polls that find no key, and on the PC each took about 10 microseconds. A
// platform that answers a poll at once keeps that pace with a running deadline: every
// empty poll moves it on by the poll's cost, and now and then the platform looks at the
// clock and sleeps off what the polls are ahead. Reading the clock costs more than a poll
// may, so the common path only counts. The clock is the caller's, passed in, so tests
// drive the pacer with a clock of their own.
#pragma once

#include <optional>

#include "platform/platform.h"

namespace fd {

struct PollPacing {
  Micros pollCost = 10;        // real time of one empty key poll
  int pollsPerLook = 50;       // empty polls per look at the clock
  Micros sleepAhead = 50'000;  // the polls sleep once their deadline is this far ahead
  Micros lateSlack = 1'000;    // a deadline this far behind starts again from now
  Micros frameSlack = 1'000;   // a new picture first sleeps off this much owed time or more
};

class PollPacer {
 public:
  // What the platform does after an empty poll.
  struct Step {
    enum class Kind : std::uint8_t {
      kGoOn,    // nothing: the clock was not read
      kLooked,  // the clock was read (at `now`) and the polls are not far enough ahead
      kSleep,   // sleep until `until` (a key may end the sleep sooner)
    };
    Kind kind = Kind::kGoOn;
    Micros now = 0;    // the clock's reading, unless kGoOn
    Micros until = 0;  // for kSleep
  };

  explicit PollPacer(PollPacing pacing = {}) : pacing_(pacing) {}

  // One poll that found no key. `clock` is a callable returning the monotonic clock,
  // microseconds; it is called once every pollsPerLook polls.
  template <class Clock>
  Step EmptyPoll(Clock&& clock) {
    deadline_ += pacing_.pollCost;
    if (++sinceLook_ < pacing_.pollsPerLook) return {};
    return Look(clock());
  }

  // `polls` empty polls at once, at `now`: moves the deadline on by their cost and returns
  // where they start, which is the deadline as it stood, or `now` when that had fallen more
  // than lateSlack behind. The caller sleeps until deadline() (a key may end it sooner).
  Micros EmptyPolls(int polls, Micros now);

  // How many polls of a run of `polls` that started at `start` (as EmptyPolls returned it)
  // have been made at `now`: those whose time has passed, and the one that looks now.
  [[nodiscard]] int PollsMadeBy(Micros start, int polls, Micros now) const;

  // `polls` empty polls in one sleep: EmptyPolls at clock(), then sleepUntil(deadline())
  // (which may end early, on a key or any other wake) until keyCame() says a key is there or
  // less than kCarried is owed, which the next polls carry. Returns the polls made: those
  // due by when the key was seen, or all of them. The caller takes the key.
  template <class Clock, class Sleep, class KeyCame>
  int SleepOffPolls(int polls, Clock&& clock, Sleep&& sleepUntil, KeyCame&& keyCame) {
    const Micros start = EmptyPolls(polls, clock());
    const Micros end = deadline_;
    for (;;) {
      sleepUntil(end);
      const Micros now = clock();
      if (keyCame()) return PollsMadeBy(start, polls, now);
      if (end - now < kCarried) return polls;
    }
  }
  // Owed time the next polls carry rather than a sleep of their own, microseconds.
  static constexpr Micros kCarried = 1'000;

  // A poll found a key, at `now`: the polls' unslept time is forgiven, so the picture that
  // shows the key is not held back by it.
  void KeyTaken(Micros now);

  // A new picture starts a frame at `now`: the empty polls before it first take their
  // time, so frames begin at the pace the polls set and not wherever the last sleep ended.
  // Returns when to sleep until, if the polls owe frameSlack or more.
  [[nodiscard]] std::optional<Micros> FrameStart(Micros now) const;

  // Where the polls' time has reached, on the monotonic clock.
  [[nodiscard]] Micros deadline() const { return deadline_; }
  [[nodiscard]] const PollPacing& pacing() const { return pacing_; }

 private:
  Step Look(Micros now);

  PollPacing pacing_;
  Micros deadline_ = 0;
  int sinceLook_ = 0;  // empty polls since the last look at the clock
};

}  // namespace fd
