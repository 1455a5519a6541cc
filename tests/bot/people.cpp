#include "bot/people.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

namespace fd::test {

namespace {

constexpr Micros kPollCost = 10;  // the matches' virtual time per poll, microseconds
constexpr std::size_t kPixels = static_cast<std::size_t>(kScreenWidth) * kScreenHeight;

// The blind walker's keys, over and over: a wander with shots and a turn now and then.
constexpr PlayerAction kBlindScript[] = {
    PlayerAction::kToggle, PlayerAction::kRight, PlayerAction::kRight,  PlayerAction::kDown,
    PlayerAction::kFire,   PlayerAction::kLeft,  PlayerAction::kDown,   PlayerAction::kFire,
    PlayerAction::kTurn,   PlayerAction::kUp,    PlayerAction::kFire,   PlayerAction::kLeft,
    PlayerAction::kFire,   PlayerAction::kFire,  PlayerAction::kReload, PlayerAction::kDown,
};

bool IsStep(PlayerAction a) {
  return a == PlayerAction::kLeft || a == PlayerAction::kRight || a == PlayerAction::kUp ||
         a == PlayerAction::kDown;
}

}  // namespace

const char* NameOf(Plan plan) {
  switch (plan) {
    case Plan::kCharger:
      return "charger";
    case Plan::kTurret:
      return "turret";
    case Plan::kBlindWalker:
      return "blind walker";
  }
  return "?";
}

ScriptedPerson::ScriptedPerson(Platform& inner, const PlayerKeys& keys, int player, Person person)
    : PlatformWrapper(inner), keys_(keys), player_(player), person_(person) {}

void ScriptedPerson::Present(const Picture& picture) {
  inner().Present(picture);
  if (picture.version == version_ || picture.pixels == nullptr) return;
  version_ = picture.version;
  Sight sight = ReadSight(picture.pixels, picture.screen);
  if (picture.cursorShown) sight.match = false;
  showsMatch_ = sight.match;
  // Every picture counts, changed or not: one shown after a key shows what the key did.
  seen_.push_back({inner().Monotonic(), ++shown_, sight});
}

void ScriptedPerson::TakeKeys(KeySink& sink, KeyAsk ask) {
  inner().TakeKeys(sink, ask);
  const Micros now = inner().Monotonic();
  if (ask != KeyAsk::kPoll || !sink.Empty() || !showsMatch_ || now < nextKeyAt_) return;
  // What the person has taken in: the newest picture shown at least the reaction time ago.
  while (seen_.size() > 1 && seen_[1].at <= now - person_.reaction) seen_.pop_front();
  if (seen_.empty() || seen_.front().at > now - person_.reaction) return;
  const std::optional<PlayerAction> action = Decide(seen_.front());
  if (!action) {
    nextKeyAt_ = now + person_.keyInterval / 10;  // looks again a little later
    return;
  }
  sink.Push(keys_.KeyFor(player_, *action));
  if (*action == PlayerAction::kToggle) travel_ = !travel_;
  pressed_.push_back({shown_, *action});
  nextKeyAt_ = now + person_.keyInterval;
}

Micros ScriptedPerson::NextChance() const {
  if (!showsMatch_ || seen_.empty()) return std::numeric_limits<Micros>::max();
  return std::max(nextKeyAt_, seen_.front().at + person_.reaction);
}

int ScriptedPerson::PollKeys(KeySink& sink, int polls) {
  int made = 0;
  while (made < polls) {
    if (sink.Empty()) {
      // The clock is read after each poll: the poll that acts is the first to end at or
      // after the chance, and those before it go to the platform in one call.
      const Micros chance = NextChance();
      const Micros now = inner().Monotonic();
      const Micros before = chance == std::numeric_limits<Micros>::max()
                                ? polls - made
                                : (chance - now + kPollCost - 1) / kPollCost - 1;
      if (before > 0) {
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

std::optional<PlayerAction> ScriptedPerson::Decide(const Seen& seen) {
  const Sight& sight = seen.sight;
  if (!sight.match) return std::nullopt;
  if (person_.plan == Plan::kBlindWalker) {
    PlayerAction action = kBlindScript[scriptAt_];
    scriptAt_ = (scriptAt_ + 1) % std::size(kBlindScript);
    // The wander heads down from the top seat; from the bottom one it heads up, so that both
    // seats' walkers wander toward the middle of the map where the other starts.
    if (player_ == 2 && action == PlayerAction::kUp) return PlayerAction::kDown;
    if (player_ == 2 && action == PlayerAction::kDown) return PlayerAction::kUp;
    return action;
  }
  const PlayerSight& me = sight.player(player_);
  const PlayerSight& them = sight.player(3 - player_);
  if (me.dotSeen) {
    knowOwn_ = true;
    ownX_ = me.mapX;
    ownY_ = me.mapY;
  }
  if (them.dotSeen) {
    knowOther_ = true;
    otherX_ = them.mapX;
    otherY_ = them.mapY;
  }
  // Sharing a cell, one dot hides the other; the near figure says where it is.
  if (me.figure == Figure::kNear) {
    if (me.dotSeen && !them.dotSeen) otherX_ = ownX_, otherY_ = ownY_, knowOther_ = true;
    if (them.dotSeen && !me.dotSeen) ownX_ = otherX_, ownY_ = otherY_, knowOwn_ = true;
  }
  if (!knowOwn_ || !knowOther_) return std::nullopt;
  // Keys pressed since that picture count as done, as a person knows what they pressed.
  // Counted in pictures: on a virtual clock the picture after a key can come at its time.
  while (!pressed_.empty() && pressed_.front().picture < seen.picture) pressed_.pop_front();
  int dx = otherX_ - ownX_;
  int dy = otherY_ - ownY_;
  int ammo = me.ammo;
  for (const Pressed& p : pressed_) {
    if (IsStep(p.action) && travel_) {
      dx -= p.action == PlayerAction::kRight ? 1 : p.action == PlayerAction::kLeft ? -1 : 0;
      dy -= p.action == PlayerAction::kDown ? 1 : p.action == PlayerAction::kUp ? -1 : 0;
    }
    if (p.action == PlayerAction::kFire) --ammo;
    if (p.action == PlayerAction::kReload) return std::nullopt;  // waits to see it done
    if (p.action == PlayerAction::kTurn || p.action == PlayerAction::kToggle) {
      return std::nullopt;  // waits to see where it now faces or how its crosshair moves
    }
    if (p.action == PlayerAction::kUp && !travel_) return std::nullopt;
  }
  return person_.plan == Plan::kCharger ? Charge(sight, dx, dy, ammo) : Guard(sight, dx, dy, ammo);
}

std::optional<PlayerAction> ScriptedPerson::Charge(const Sight& sight, int dx, int dy,
                                                   int ammo) const {
  if (ammo <= 0) return PlayerAction::kReload;
  if (!travel_) return PlayerAction::kToggle;
  if (dx != 0) return dx > 0 ? PlayerAction::kRight : PlayerAction::kLeft;
  if (dy != 0) return dy > 0 ? PlayerAction::kDown : PlayerAction::kUp;
  (void)sight;
  return PlayerAction::kFire;
}

std::optional<PlayerAction> ScriptedPerson::Guard(const Sight& sight, int dx, int dy,
                                                  int ammo) const {
  const PlayerSight& me = sight.player(player_);
  // The bottom view's crosshair starts below the far figure's zone: one key up puts it on
  // both zones, and a player who never steps keeps it there.
  if (player_ == 2 && me.crosshairSeen && me.aimY > 150) return PlayerAction::kUp;
  if (ammo <= 0) return PlayerAction::kReload;
  if (me.figure != Figure::kNone) return PlayerAction::kFire;
  if (dx == 0 && dy == 0) return std::nullopt;
  int toward = 0;
  if (std::abs(dx) >= std::abs(dy)) {
    toward = dx > 0 ? 2 : 4;
  } else {
    toward = dy > 0 ? 3 : 1;
  }
  if (me.facing != 0 && me.facing != toward) return PlayerAction::kTurn;
  return std::nullopt;
}

}  // namespace fd::test
