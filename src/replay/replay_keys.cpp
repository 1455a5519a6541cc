#include "replay/replay_keys.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "platform/pc_clock.h"

namespace fd::replay {

namespace {

constexpr std::uint8_t kEnter = 13;
// The virtual clock stops short of overflowing: a replay that idles that long has long
// since stopped meaning a time of day.
constexpr Micros kLatest = std::numeric_limits<Micros>::max() / 4;

Micros Later(Micros now, std::int64_t polls, Micros pollMicros) {
  if (pollMicros > 0 && polls > (kLatest - now) / pollMicros) return kLatest;
  return now + polls * pollMicros;
}

}  // namespace

ReplayKeys::ReplayKeys(std::shared_ptr<const Replay> replay)
    : replay_(std::move(replay)), lastKey_(replay_->keys.size()) {
  for (std::size_t i = replay_->keys.size(); i-- > 0;) {
    if (replay_->keys[i].kind == ScriptItem::Kind::kKey) {
      lastKey_ = i;
      break;
    }
  }
}

void ReplayKeys::PassAwaits() {
  // On the virtual clock only the keys move the screen, so an await has nothing to wait
  // for: it passes.
  const std::vector<ScriptItem>& keys = replay_->keys;
  while (at_.next < keys.size() && keys[at_.next].kind == ScriptItem::Kind::kAwait) ++at_.next;
}

void ReplayKeys::StartIdle() {
  const std::vector<ScriptItem>& keys = replay_->keys;
  while (at_.idleLeft == 0 && at_.next < keys.size() &&
         keys[at_.next].kind == ScriptItem::Kind::kIdle) {
    at_.idleLeft = keys[at_.next++].idlePolls;
  }
}

bool ReplayKeys::ClosingEnterNext() const {
  return at_.next == lastKey_ && lastKey_ < replay_->keys.size() &&
         replay_->keys[lastKey_].key == KeyPress::Char(kEnter) && decided_ && decided_();
}

void ReplayKeys::TakeKeys(KeySink& sink, KeyAsk ask) {
  const std::vector<ScriptItem>& keys = replay_->keys;
  PassAwaits();
  if (ask == KeyAsk::kPoll) {
    // A pending idle item, or the start of one, makes this poll find nothing.
    StartIdle();
    if (at_.idleLeft > 0 && sink.Empty()) {
      --at_.idleLeft;
      at_.now = Later(at_.now, 1, replay_->pollMicros);
      return;
    }
  } else {
    // The line reader and the break path pass over idle items.
    at_.idleLeft = 0;
    while (at_.next < keys.size() && keys[at_.next].kind != ScriptItem::Kind::kKey) ++at_.next;
  }
  if (!sink.Empty()) return;
  // Keys arrive one at a time: the next one is waiting once the game has taken the last.
  if (at_.next < keys.size() && !ClosingEnterNext()) {
    const std::vector<Micros>& times = replay_->keyTimes;
    if (at_.keysTaken < times.size()) at_.now = std::max(at_.now, times[at_.keysTaken]);
    ++at_.keysTaken;
    sink.Push(keys[at_.next++].key);
    return;
  }
  if (ask != KeyAsk::kPassive) throw ProgramEnd{ProgramEnd::Why::kScriptUsedUp, 0};
}

int ReplayKeys::PollKeys(KeySink& sink, int polls) {
  int made = 0;
  while (made < polls) {
    PassAwaits();
    StartIdle();
    if (sink.Empty() && at_.idleLeft > 0) {
      const std::int64_t empty = std::min<std::int64_t>(at_.idleLeft, polls - made);
      at_.idleLeft -= empty;
      at_.now = Later(at_.now, empty, replay_->pollMicros);
      made += static_cast<int>(empty);
      continue;
    }
    TakeKeys(sink, KeyAsk::kPoll);
    ++made;
    if (!sink.Empty()) break;
  }
  return made;
}

void ReplayKeys::WaitUntil(Micros deadline) {
  at_.now = std::max(at_.now, deadline);
}

TimeOfDay ReplayKeys::LocalTime() {
  // A frozen clock reads the time it started at; a moving one reads as the PC's clock did
  // at that time of day, in whole ticks.
  const std::int64_t start = replay_->clockHundredths;
  if (replay_->pollMicros == 0) return TimeFromHundredths(start);
  return PcClockTime(start * 10'000 + at_.now);
}

}  // namespace fd::replay
