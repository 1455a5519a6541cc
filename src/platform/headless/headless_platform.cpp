#include "platform/headless/headless_platform.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/pc_clock.h"

namespace fd {

HeadlessPlatform::HeadlessPlatform(Options options)
    : script_(std::move(options.script)),
      startHundredths_(static_cast<Micros>(std::llround(options.clockSeconds * 100.0))),
      pollMicros_(options.pollMicros),
      pollsOutlastScript_(options.pollsOutlastScript) {}

bool HeadlessPlatform::scriptUsedUp() const {
  return next_ >= script_.size() && idleLeft_ == 0;
}

void HeadlessPlatform::AddKeys(const std::vector<ScriptItem>& items) {
  script_.insert(script_.end(), items.begin(), items.end());
}

void HeadlessPlatform::TakeKeys(KeySink& sink, KeyAsk ask) {
  // On the virtual clock only the script moves the screen, so an await has nothing to wait
  // for: it passes.
  while (next_ < script_.size() && script_[next_].kind == ScriptItem::Kind::kAwait) ++next_;
  if (ask == KeyAsk::kPoll) {
    ++polls_;
    // A pending idle item, or the start of one, makes this poll find nothing.
    while (idleLeft_ == 0 && next_ < script_.size() &&
           script_[next_].kind == ScriptItem::Kind::kIdle) {
      idleLeft_ = script_[next_++].idlePolls;
    }
    if (idleLeft_ > 0 && sink.Empty()) {
      --idleLeft_;
      now_ += pollMicros_;
      return;
    }
  } else {
    // The line reader and the break path pass over idle items.
    idleLeft_ = 0;
    while (next_ < script_.size() && script_[next_].kind != ScriptItem::Kind::kKey) ++next_;
  }
  // Keys arrive one at a time: the next one is waiting once the game has taken the last.
  if (sink.Empty() && next_ < script_.size()) {
    if (keysTaken_ < keyTimes_.size()) now_ = std::max(now_, keyTimes_[keysTaken_]);
    ++keysTaken_;
    sink.Push(script_[next_++].key);
    return;
  }
  if (sink.Empty()) {
    if (ask == KeyAsk::kPoll && pollsOutlastScript_) {
      now_ += pollMicros_;
      return;
    }
    if (ask != KeyAsk::kPassive) throw ProgramEnd{ProgramEnd::Why::kScriptUsedUp, 0};
  }
}

int HeadlessPlatform::PollKeys(KeySink& sink, int polls) {
  int made = 0;
  while (made < polls) {
    while (next_ < script_.size() && script_[next_].kind == ScriptItem::Kind::kAwait) ++next_;
    while (idleLeft_ == 0 && next_ < script_.size() &&
           script_[next_].kind == ScriptItem::Kind::kIdle) {
      idleLeft_ = script_[next_++].idlePolls;
    }
    // Polls that can only find nothing: as many as are left of the idle item, or all of
    // them once the script is used up and polls outlast it.
    std::int64_t empty = 0;
    if (sink.Empty() && idleLeft_ > 0) {
      empty = std::min<std::int64_t>(idleLeft_, polls - made);
      idleLeft_ -= empty;
    } else if (sink.Empty() && next_ >= script_.size() && pollsOutlastScript_) {
      empty = polls - made;
    }
    if (empty > 0) {
      polls_ += empty;
      now_ += empty * pollMicros_;
      made += static_cast<int>(empty);
      continue;
    }
    TakeKeys(sink, KeyAsk::kPoll);
    ++made;
    if (!sink.Empty()) break;
  }
  return made;
}

void HeadlessPlatform::WaitUntil(Micros deadline) {
  now_ = std::max(now_, deadline);
}

void HeadlessPlatform::StartTone(int hz, Micros duration) {
  tones_.push_back({hz, duration});
}

TimeOfDay HeadlessPlatform::LocalTime() {
  // A frozen clock reads the time it was given; a moving one reads as the PC's clock did at
  // that time of day, in whole ticks.
  if (pollMicros_ == 0) return TimeFromHundredths(startHundredths_);
  return PcClockTime(startHundredths_ * 10'000 + now_);
}

}  // namespace fd
