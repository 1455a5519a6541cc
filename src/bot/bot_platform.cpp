#include "bot/bot_platform.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace fd {

namespace {
constexpr std::uint8_t kEnter = 13;
constexpr Micros kNever = std::numeric_limits<Micros>::max();
constexpr std::size_t kPixels = static_cast<std::size_t>(kScreenWidth) * kScreenHeight;

// FNV-1a over the picture: the seed follows from what the bot was shown.
std::uint64_t Hash(const std::vector<std::uint8_t>& pixels, std::uint64_t salt) {
  std::uint64_t h = 0xCBF29CE484222325ULL ^ salt;
  for (std::uint8_t p : pixels) h = (h ^ p) * 0x100000001B3ULL;
  return h;
}
}  // namespace

BotPlatform::BotPlatform(Platform& inner, const PlayerKeys& keys, Options options)
    : PlatformWrapper(inner),
      keys_(keys),
      options_(options),
      level_(LevelOf(options.level)),
      brain_(options.player, level_),
      pixels_(kPixels, 0) {}

void BotPlatform::Present(const Picture& picture) {
  inner().Present(picture);
  if (picture.version == version_ || picture.pixels == nullptr) return;
  version_ = picture.version;
  std::memcpy(pixels_.data(), picture.pixels, kPixels);
  screen_ = picture.screen;
  cursorShown_ = picture.cursorShown;
  ++presented_;
  Look(inner().Monotonic());
}

void BotPlatform::Look(Micros now) {
  // Counted in pictures, not microseconds: on a virtual clock the picture after a key can
  // be shown at the key's own microsecond.
  if (keyPressed_ && frameAfterKeyAt_ < 0 && presented_ > lastKeyPicture_) {
    frameAfterKeyAt_ = now;
    wakeAt_ = std::min(wakeAt_, now + level_.reaction);
  }
  Sight sight = ReadSight(pixels_.data(), screen_);
  if (cursorShown_) sight.match = false;  // a line reader is waiting: no match keys
  showsMatch_ = sight.match;
  if (sight.match && !seeded_) {
    random_ =
        BotRandom(Hash(pixels_, static_cast<std::uint64_t>(options_.player * 16 + level_.number)));
    seeded_ = true;
  }
  if (seen_.empty() || !(seen_.back().sight == sight)) {
    // A person's reaction varies: each change is taken in after the reaction time and a
    // pause of up to the level's hesitation, never before an earlier change.
    Micros takenIn = now + level_.reaction + (seeded_ ? random_.Below(level_.hesitation + 1) : 0);
    if (!seen_.empty()) takenIn = std::max(takenIn, seen_.back().takenInAt);
    seen_.push_back({now, takenIn, presented_, sight, false});
    wakeAt_ = std::min(wakeAt_, takenIn);
  }
}

void BotPlatform::TakeKeys(KeySink& sink, KeyAsk ask) {
  const Micros now = inner().Monotonic();
  if (ask == KeyAsk::kLine && options_.typesAtBriefing && !typedAtBriefing_) {
    // The bot answers the opening prompt itself, after its reaction time from when the line
    // reader first asked; until then the prompt waits for it.
    if (promptSince_ < 0) promptSince_ = now;
    if (now >= promptSince_ + level_.reaction && sink.Empty()) {
      sink.Push(KeyPress::Char(kEnter));
      typedAtBriefing_ = true;
    }
    return;
  }
  inner().TakeKeys(sink, ask);
  if (ask == KeyAsk::kPoll && sink.Empty()) MaybePress(sink, now);
}

Micros BotPlatform::NextChance() const {
  if (!seeded_ || !showsMatch_) return kNever;
  return std::max(nextKeyAt_, wakeAt_);
}

int BotPlatform::PollKeys(KeySink& sink, int polls) {
  int made = 0;
  while (made < polls) {
    // A key already waiting is the next poll's, and ends the run.
    if (sink.Empty()) {
      const Micros now = inner().Monotonic();
      const Micros chance = NextChance();
      if (chance > now) {
        // The polls before the chance find only what the platform has: one call. The run
        // may fall short of it on a slower clock; the loop then looks again.
        const Micros before =
            chance == kNever ? polls - made : (chance - now + kPollCost - 1) / kPollCost;
        const int run =
            inner().PollKeys(sink, static_cast<int>(std::min<Micros>(before, polls - made)));
        made += run;
        if (!sink.Empty() || run <= 0) return made;
        continue;
      }
    }
    TakeKeys(sink, KeyAsk::kPoll);
    ++made;
    if (!sink.Empty()) return made;
  }
  return made;
}

Micros BotPlatform::LineWait() {
  const Micros inner = PlatformWrapper::LineWait();
  if (options_.typesAtBriefing && !typedAtBriefing_) return std::min(inner, kLineWait);
  return inner;
}

bool BotPlatform::TakeIn(Micros now) {
  // Take in, in order, every picture shown long enough ago, and forget all but the newest.
  bool any = false;
  for (Seen& s : seen_) {
    if (s.takenInAt > now) break;
    if (!s.perceived) {
      brain_.Perceive(s.sight, s.at, random_);
      s.perceived = true;
    }
    any = true;
  }
  while (seen_.size() > 1 && seen_[1].takenInAt <= now) seen_.pop_front();
  return any;
}

bool BotPlatform::EffectSeen(Micros now) const {
  // Until a picture after the last key has been perceived, only a walk or a volley already
  // under way goes on: the same key again, with the keys pressed since the perceived picture
  // counted ahead.
  if (!keyPressed_) return true;
  if (frameAfterKeyAt_ < 0 || frameAfterKeyAt_ > now - level_.reaction) return false;
  // ... and only once every change shown by then has been taken in, pause and all.
  for (const Seen& s : seen_) {
    if (s.at <= frameAfterKeyAt_ && s.takenInAt > now) return false;
  }
  return true;
}

void BotPlatform::MaybePress(KeySink& sink, Micros now) {
  // Keys go only to the match: never while the picture shown now is anything else (a prompt,
  // the end screen), even if what the bot has taken in so far is still the match.
  if (!seeded_ || !showsMatch_ || now < nextKeyAt_ || now < wakeAt_) return;
  const bool perceived = TakeIn(now);
  const bool effectSeen = EffectSeen(now);
  std::optional<PlayerAction> action;
  if (brain_.KeysThroughReload(now)) {
    action = PlayerAction::kFire;
  } else if (perceived) {
    const Seen& decidedOn = seen_.front();
    BotBrain::Ahead ahead;
    bool goesOn = effectSeen || lastAction_ == PlayerAction::kFire ||
                  (IsMove(lastAction_) && brain_.travelMode());
    if (!effectSeen) {
      for (const Pressed& p : recent_) {
        if (p.picture < decidedOn.picture) continue;  // the perceived picture shows it
        goesOn = goesOn && p.action == lastAction_;
        ahead.x += StepX(p.action);
        ahead.y += StepY(p.action);
        ahead.shots += p.action == PlayerAction::kFire ? 1 : 0;
      }
    }
    if (goesOn) action = brain_.Decide(now, ahead, random_);
    if (action && !effectSeen && *action != lastAction_) action.reset();
  }
  if (!action) {
    Rest(now, effectSeen);
    return;
  }
  // A step into the next cell, where anything may wait, comes after a pause of its own: the
  // first time a step is chosen the bot holds back, and chooses again once the pause is over.
  if (IsMove(*action) && brain_.travelMode() && !stepPaused_ && level_.stepPause > 0) {
    stepPaused_ = true;
    nextKeyAt_ = std::max(nextKeyAt_, now + 1 + random_.Below(level_.stepPause));
    wakeAt_ = 0;
    return;
  }

  sink.Push(keys_.KeyFor(options_.player, *action));
  brain_.Pressed(*action, now);
  keyPressed_ = true;
  lastKeyAt_ = now;
  lastKeyPicture_ = presented_;
  lastAction_ = *action;
  frameAfterKeyAt_ = -1;
  recent_.push_back({now, presented_, *action});
  while (!recent_.empty() && recent_.front().picture < seen_.front().picture) recent_.pop_front();
  nextKeyAt_ = now + level_.keyInterval + random_.Below(level_.hesitation + 1);
  stepPaused_ = false;
  wakeAt_ = 0;
}

void BotPlatform::Rest(Micros now, bool effectSeen) {
  // Nothing to do stays so until another picture comes into perception, the last key's
  // effect does, or a wait of the brain's runs out: deciding again before then would find
  // the same. Look brings the time forward when a new picture arrives.
  const Micros rethink = brain_.RethinkAt(now);
  Micros wake = rethink > 0 ? rethink : kNever;
  for (const Seen& s : seen_) {
    if (!s.perceived) {
      wake = std::min(wake, s.takenInAt);
      break;
    }
  }
  // The last key's effect comes into view a reaction after the first picture that could
  // show it, unless that time has passed and a change still to be taken in holds it back:
  // then that change's time, above, is the one to wait for.
  if (!effectSeen && frameAfterKeyAt_ >= 0 && frameAfterKeyAt_ + level_.reaction > now) {
    wake = std::min(wake, frameAfterKeyAt_ + level_.reaction);
  }
  wakeAt_ = wake;
}

}  // namespace fd
