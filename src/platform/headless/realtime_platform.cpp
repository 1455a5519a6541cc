#include "platform/headless/realtime_platform.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

#include "platform/pc_clock.h"

namespace fd {

namespace {

Micros RealMicros() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

constexpr Micros kLongestSleep = 50'000;

}  // namespace

RealtimePlatform::RealtimePlatform(Options options)
    : script_(std::move(options.script)),
      keyMicros_(options.keyMicros),
      startHundredths_(static_cast<std::int64_t>(std::llround(options.clockSeconds * 100.0))),
      pacer_(options.pacing) {}

TimeOfDay RealtimePlatform::LocalTime() {
  return TimeFromHundredths(startHundredths_);
}

void RealtimePlatform::Wake() {
  {
    const std::lock_guard lock(mutex_);
    woken_ = true;
  }
  wake_.notify_all();
}

void RealtimePlatform::SleepUntil(Micros realUntil) {
  std::unique_lock lock(mutex_);
  const auto until = std::chrono::steady_clock::time_point(std::chrono::microseconds(realUntil));
  wake_.wait_until(lock, until, [this] { return woken_; });
  woken_ = false;
}

void RealtimePlatform::Present(const Picture& picture) {
  if (picture.version == shownVersion_) return;
  shownVersion_ = picture.version;
  shownScreen_ = picture.screen;
  shownAny_ = true;
  if (const auto until = pacer_.FrameStart(RealMicros())) SleepUntil(*until);
}

void RealtimePlatform::TakeKeys(KeySink& sink, KeyAsk ask) {
  // The clock is read only while the script has items left, and then on one poll in 16
  // (a key comes at most 160 microseconds late), as reading it costs more than a poll may.
  const bool look = next_ < script_.size() && (ask != KeyAsk::kPoll || (++polls_ & 15U) == 0);
  const Micros now = look || nextDue_ < 0 ? RealMicros() : 0;
  if (nextDue_ < 0) nextDue_ = now + keyMicros_;
  if (look && ask != KeyAsk::kPassive && sink.Empty()) {
    // Idle items pass as time; a key is typed once its time has come.
    while (next_ < script_.size() && now >= nextDue_) {
      const ScriptItem& item = script_[next_];
      if (item.kind == ScriptItem::Kind::kAwait) {
        // Held until the screen shows; the next key then comes a key's time later, as a
        // person's reaction.
        if (!shownAny_ || shownScreen_ != item.awaitScreen) break;
        ++next_;
        nextDue_ = now + keyMicros_;
        continue;
      }
      ++next_;
      if (item.kind == ScriptItem::Kind::kIdle) {
        nextDue_ = now + item.idlePolls / kPollsPerIdleFrame * kIdleFrameMicros;
        continue;
      }
      sink.Push(item.key);
      nextDue_ = now + keyMicros_;
      pacer_.KeyTaken(now);
      return;
    }
  }
  if (ask != KeyAsk::kPoll) return;
  if (!sink.Empty()) {
    // A key another hand gave (the network's, through a platform in front of this one)
    // forgives the polls' unslept time as the script's own keys do.
    pacer_.KeyTaken(RealMicros());
    return;
  }
  const PollPacer::Step step = pacer_.EmptyPoll(RealMicros);
  if (step.kind == PollPacer::Step::Kind::kSleep) SleepUntil(step.until);
}

void RealtimePlatform::WaitUntil(Micros deadline) {
  // The game's clock stands still, so its deadline says how long to wait from now.
  const Micros span = std::clamp<Micros>(deadline - Monotonic(), 0, kLongestSleep);
  SleepUntil(RealMicros() + span);
}

}  // namespace fd
