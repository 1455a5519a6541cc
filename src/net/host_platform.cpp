#include "net/host_platform.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace fd::net {

namespace {

constexpr Micros kHoldStep = 20'000;     // how long a held match sleeps between looks
constexpr Micros kTitleEvery = 250'000;  // how often the title is brought up to date
constexpr std::size_t kMaxHostKeys = 256;
constexpr std::uint8_t kBackspace = 8;
constexpr std::uint8_t kEnter = 13;
constexpr std::uint8_t kDelete = 127;

}  // namespace

HostPlatform::HostPlatform(Platform& inner, HostLink& link, const PlayerKeys& keys, Options options)
    : inner_(inner), link_(link), keys_(keys), options_(std::move(options)) {}

bool HostPlatform::Held::Empty() const {
  // The inner platform charges an empty poll's time only when the game will find nothing.
  // This runs on every poll, so the common case reads no clock and takes no lock.
  KeySink* game = host_.gameSink_;
  if (game != nullptr && !game->Empty()) return false;
  if (host_.link_.guestKeysWaiting()) return false;
  return host_.hostKeys_.empty() || host_.hostKeys_.front().at + host_.fairDelay() > SteadyMicros();
}

void HostPlatform::Held::Push(KeyPress key) {
  if (host_.hostKeys_.size() < kMaxHostKeys) host_.hostKeys_.push_back({key, SteadyMicros()});
}

Micros HostPlatform::fairDelay() {
  if (!options_.fairDelay) return 0;
  const Micros rtt = link_.guestRoundTrip();
  return rtt < 0 ? 0 : std::min(rtt / 2, kMaxFairDelay);
}

void HostPlatform::CheckRunEnd(bool always) {
  // Polls come every few microseconds; for them the clock is read on one in 256.
  if (options_.runUntil == 0 || (!always && (++runChecks_ & 255U) != 0)) return;
  if (SteadyMicros() >= options_.runUntil) {
    throw ProgramEnd{ProgramEnd::Why::kScriptUsedUp, 0};
  }
}

void HostPlatform::UpdateTitle(bool always) {
  if (!options_.setTitle || (!always && (++titleChecks_ & 1023U) != 0)) return;
  const Micros now = SteadyMicros();
  if (!title_.empty() && now - titleAt_ < kTitleEvery) return;
  titleAt_ = now;
  const HostStatus s = link_.status();
  std::string title;
  if (!s.guestJoined) {
    title = "Forest Duel: hosting, waiting for the other player: " + options_.joinHint;
  } else if (s.guestAway) {
    title =
        "Forest Duel: you are player 1 (top), online; the other player is silent, the match is "
        "held";
  } else if (s.guestRoundTrip < 0) {
    title = "Forest Duel: you are player 1 (top), online";
  } else {
    title = "Forest Duel: you are player 1 (top), online, " +
            std::to_string((s.guestRoundTrip + 500) / 1000) + " ms";
  }
  if (options_.decorateTitle) title = options_.decorateTitle(std::move(title));
  if (title != title_) {
    title_ = title;
    options_.setTitle(title_);
  }
}

void HostPlatform::Present(const Picture& picture) {
  // The peers' copy goes first: the inner platform may sleep off the polls' time or wait
  // for its display here, and the guest's picture should not wait for the host's window.
  if (!havePicture_ || picture.version != lastVersion_) {
    havePicture_ = true;
    lastVersion_ = picture.version;
    last_ = picture;
    link_.SetPicture(picture);
  }
  inner_.Present(picture);
}

void HostPlatform::Hold() {
  while (link_.holding()) {
    // Held as the PC's Pause key held a program: nothing moves, the window stays alive.
    CheckRunEnd(true);
    UpdateTitle(true);
    inner_.TakeKeys(held_, KeyAsk::kPassive);
    if (havePicture_) inner_.Present(last_);
    link_.WaitForActivity(kHoldStep);
  }
}

bool HostPlatform::GuestMayGive(KeyPress key, KeyAsk ask) const {
  if (!havePicture_) return false;
  if (last_.screen != ScreenKind::kGraphics && !guestAnswers_) return false;  // the briefing
  if (ask == KeyAsk::kPoll) return keys_.IsPlayers(key, 2);
  // The end screen's prompt: a line and Enter, nothing that breaks the program.
  return !key.isBreak &&
         (key.code == kEnter || key.code == kBackspace || (key.code >= ' ' && key.code != kDelete));
}

bool HostPlatform::DeliverOne(KeySink& sink, KeyAsk ask) {
  if (!sink.Empty()) return false;
  if (hostKeys_.empty() && !link_.guestKeysWaiting()) {
    Note(ask, false);
    return false;
  }
  const Micros now = SteadyMicros();
  const Micros hostReady = hostKeys_.empty() ? -1 : hostKeys_.front().at + fairDelay();
  const bool hostDue = hostReady >= 0 && hostReady <= now;
  // The guest's key goes first unless the host's due key came earlier: one call, so that
  // a guest rejoining meanwhile cannot slip between a look and a take.
  const std::optional<GuestKey> guest =
      link_.TakeGuestKey([&](KeyPress key) { return GuestMayGive(key, ask); },
                         hostDue ? hostReady : std::numeric_limits<Micros>::max(), now);
  if (guest) {
    sink.Push(guest->key);
    lastKeyFrom_ = 2;
    Note(ask, true);
    return true;
  }
  if (hostDue) {
    const KeyPress key = hostKeys_.front().key;
    hostKeys_.pop_front();
    sink.Push(key);
    lastKeyFrom_ = 1;
    Note(ask, true);
    return true;
  }
  Note(ask, false);
  return false;
}

void HostPlatform::Note(KeyAsk ask, bool delivered) {
  if (ask == KeyAsk::kPoll && frameStart_ < 0) frameStart_ = SteadyMicros();
  if (ask == KeyAsk::kPoll && !delivered) {
    if (++emptyPolls_ == options_.pollsPerIdleFrame) {
      emptyPolls_ = 0;
      const Micros now = SteadyMicros();
      if (idleFrameMicros_.size() < 10'000) idleFrameMicros_.push_back(now - frameStart_);
      frameStart_ = now;
    }
    return;
  }
  if (ask == KeyAsk::kPoll) frameStart_ = -1;
  if (delivered) emptyPolls_ = 0;
}

void HostPlatform::TakeKeys(KeySink& sink, KeyAsk ask) {
  const bool always = ask != KeyAsk::kPoll;
  CheckRunEnd(always);
  UpdateTitle(always);
  if (ask == KeyAsk::kPassive) {
    inner_.TakeKeys(held_, KeyAsk::kPassive);
    return;
  }
  Hold();
  gameSink_ = &sink;
  try {
    inner_.TakeKeys(held_, ask);
  } catch (...) {
    gameSink_ = nullptr;
    throw;
  }
  gameSink_ = nullptr;
  DeliverOne(sink, ask);
}

void HostPlatform::WaitUntil(Micros deadline) {
  CheckRunEnd(true);
  inner_.WaitUntil(deadline);
}

void HostPlatform::StartTone(int hz, Micros duration) {
  inner_.StartTone(hz, duration);
  link_.SendTone(hz, duration);
}

void HostPlatform::StopTone() {
  inner_.StopTone();
  link_.SendTone(0, 0);
}

}  // namespace fd::net
