#include "replay/replay_recorder.h"

#include <algorithm>
#include <chrono>
#include <ctime>

#include "platform/os.h"
#include "platform/pc_clock.h"

namespace fd::replay {

std::string UtcNow() {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  const std::tm utc = os::UtcCalendarTime(now);
  char text[32];
  const std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return {text, n};
}

ReplayRecorder::ReplayRecorder(Platform& inner, Options options)
    : PlatformWrapper(inner), options_(options) {
  Start();
  if (options_.clockHundredths >= 0) startHundredths_ = options_.clockHundredths;
}

void ReplayRecorder::Start() {
  const TimeOfDay t = inner().LocalTime();
  startHundredths_ = ((t.hours * 60LL + t.minutes) * 60LL + t.seconds) * 100LL + t.hundredths;
  innerStart_ = inner().Monotonic();
  now_ = 0;
  date_ = UtcNow();
  keys_.clear();
  keyTimes_.clear();
  emptyPolls_ = 0;
  idleFrames_ = 0;
}

TimeOfDay ReplayRecorder::LocalTime() {
  // The same reading the headless runner gives a replay: frozen at the start with no poll
  // time, else the PC's clock at the start plus the match clock.
  if (options_.pollMicros == 0) return TimeFromHundredths(startHundredths_);
  return PcClockTime(startHundredths_ * 10'000 + now_);
}

void ReplayRecorder::FlushIdle(std::vector<ScriptItem>& keys) const {
  if (idleFrames_ <= 0) return;
  ScriptItem idle;
  idle.kind = ScriptItem::Kind::kIdle;
  idle.idlePolls = idleFrames_ * kPollsPerIdleFrame;
  keys.push_back(idle);
}

void ReplayRecorder::Deliver(KeySink& sink, KeyPress key, bool moveClock) {
  if (moveClock) now_ = std::max(now_, inner().Monotonic() - innerStart_);
  FlushIdle(keys_);
  idleFrames_ = 0;
  emptyPolls_ = 0;
  ScriptItem item;
  item.key = key;
  keys_.push_back(item);
  keyTimes_.push_back(now_);
  sink.Push(key);
}

void ReplayRecorder::TakeKeys(KeySink& sink, KeyAsk ask) {
  inner().TakeKeys(held_, ask);
  std::deque<KeyPress>& held = held_.keys;
  if (ask == KeyAsk::kPassive) {
    // Keys that come while a tone plays (or the break path pauses) go to the game's queue
    // as they would have, and a replay hands each over at the next ask: so they leave the
    // clock where it is, as the replay's taking them will, and the frame's draws after the
    // tone read the same time in both. A break waits for the line reader: in the match it
    // would do nothing, and taken here it would cost a poll a replay does not make.
    std::deque<KeyPress> breaks;
    for (const KeyPress key : held) {
      if (key.isBreak) {
        breaks.push_back(key);
      } else {
        Deliver(sink, key, false);
      }
    }
    held = std::move(breaks);
    return;
  }
  if (ask == KeyAsk::kPoll) {
    // Ctrl-Break yields nothing and does nothing in the match.
    std::erase_if(held, [](const KeyPress& key) { return key.isBreak; });
  }
  if (sink.Empty() && !held.empty()) {
    const KeyPress key = held.front();
    held.pop_front();
    Deliver(sink, key, true);
    return;
  }
  if (ask != KeyAsk::kPoll || !sink.Empty()) return;
  CountEmptyPolls(1);
}

void ReplayRecorder::CountEmptyPolls(std::int64_t polls) {
  // A frame's key wait ends at a key or after its last poll; a replay plays a frame that
  // found no key as one idle frame, whose polls move its clock.
  emptyPolls_ += polls;
  while (emptyPolls_ >= kPollsPerIdleFrame) {
    emptyPolls_ -= kPollsPerIdleFrame;
    ++idleFrames_;
    now_ += kPollsPerIdleFrame * options_.pollMicros;
  }
}

int ReplayRecorder::PollKeys(KeySink& sink, int polls) {
  // A key held back, or one already waiting in the game's queue, is what a poll at a time
  // handles.
  if (polls <= 0 || !sink.Empty() || !held_.keys.empty())
    return PlatformWrapper::PollKeys(sink, polls);
  int made = 0;
  while (made < polls) {
    const int run = inner().PollKeys(held_, polls - made);
    made += run;
    // Ctrl-Break yields nothing and does nothing in the match: its poll found no key.
    std::erase_if(held_.keys, [](const KeyPress& key) { return key.isBreak; });
    if (!held_.keys.empty()) {
      // The last poll of the run found the key; those before it were empty.
      CountEmptyPolls(run - 1);
      const KeyPress key = held_.keys.front();
      held_.keys.pop_front();
      Deliver(sink, key, true);
      return made;
    }
    CountEmptyPolls(run);
    if (run == 0) break;
  }
  return made;
}

Replay ReplayRecorder::Current() const {
  Replay replay;
  replay.clockHundredths = startHundredths_;
  replay.pollMicros = options_.pollMicros;
  replay.date = date_;
  replay.keys = keys_;
  FlushIdle(replay.keys);
  replay.keyTimes = keyTimes_;
  return replay;
}

Replay ReplayRecorder::TakeReplay() {
  Replay replay = Current();
  Start();
  return replay;
}

}  // namespace fd::replay
