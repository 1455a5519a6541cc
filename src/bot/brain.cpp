#include "bot/brain.h"

#include <cstdlib>

namespace fd {

namespace {

// A reload costs 20 frames of lost keys, and an idle frame lasts at most a little over
// 100 ms: waiting this long is safe whatever the other player does.
constexpr Micros kReloadWait = 2'200'000;

// Reload early when out of contact with this few cartridges left.
constexpr int kLowAmmo = 3;

// How far the sighting reaches: rows in a column, columns in a row.
constexpr int kColumnRange = 3;
constexpr int kRowRange = 5;

constexpr int kUp = 1, kRight = 2, kDown = 3, kLeft = 4;

// Where each player's shots can hit, by the figure in view: fixed rectangles, inclusive, in
// screen pixels, learnt the way a player learns them. Player 2's far zone lies above its far
// figure's body, around the head.
struct Zone {
  int left, top, right, bottom;
  [[nodiscard]] bool Holds(int x, int y) const {
    return x >= left && x <= right && y >= top && y <= bottom;
  }
};
constexpr Zone kNearZones[] = {{300, 15, 400, 94}, {300, 81, 400, 200}};
constexpr Zone kFarZones[] = {{300, 15, 350, 60}, {300, 105, 350, 150}};

// The crosshair position each player aims for: inside both zones.
struct Point {
  int x, y;
};
constexpr Point kAimPoints[] = {{320, 35}, {320, 150}};

constexpr PlayerAction kMoves[] = {PlayerAction::kLeft, PlayerAction::kRight, PlayerAction::kUp,
                                   PlayerAction::kDown};

}  // namespace

bool IsMove(PlayerAction action) {
  return action == PlayerAction::kLeft || action == PlayerAction::kRight ||
         action == PlayerAction::kUp || action == PlayerAction::kDown;
}
int StepX(PlayerAction action) {
  return action == PlayerAction::kLeft ? -1 : action == PlayerAction::kRight ? 1 : 0;
}
int StepY(PlayerAction action) {
  return action == PlayerAction::kUp ? -1 : action == PlayerAction::kDown ? 1 : 0;
}

void BotBrain::Perceive(const Sight& sight, Micros shownAt) {
  last_ = sight;
  if (!sight.match) return;
  const PlayerSight& me = sight.player(player_);
  const PlayerSight& them = sight.player(3 - player_);
  if (me.dotSeen) own_ = {true, me.mapX, me.mapY};
  if (them.dotSeen) other_ = {true, them.mapX, them.mapY};
  // Sharing a cell, one dot covers the other; the near figure tells where the hidden one is.
  if (me.figure == Figure::kNear) {
    if (me.dotSeen && !them.dotSeen) other_ = own_;
    if (them.dotSeen && !me.dotSeen) own_ = other_;
  }

  // The mode is not on the screen: check what is remembered against what a movement key
  // did. In travel mode the crosshair is always back at the centre; in aim mode it moves.
  if (lastKey_ && IsMove(*lastKey_) && !lastKeyChecked_ && shownAt > pressedAt_ &&
      me.crosshairSeen) {
    lastKeyChecked_ = true;
    const SightBand& view = SightBandOf(player_);
    const bool centred = me.aimX == view.centreX && me.aimY == view.centreY;
    const bool stepped = me.dotSeen && (me.mapX != ownAtKey_.x || me.mapY != ownAtKey_.y);
    if (travel_ && !centred) travel_ = false;
    if (!travel_ && centred && stepped) travel_ = true;
  }
}

void BotBrain::Pressed(PlayerAction action, Micros now) {
  lastKey_ = action;
  lastKeyChecked_ = false;
  ownAtKey_ = own_;
  pressedAt_ = now;
  if (action == PlayerAction::kToggle) travel_ = !travel_;
  if (action == PlayerAction::kReload) {
    busyUntil_ = now + kReloadWait;
    evaded_ = false;
  }
  if (IsMove(action) && last_.player(player_).ammo <= 0) evaded_ = true;
}

std::optional<PlayerAction> BotBrain::Decide(Micros now, const Ahead& ahead,
                                             BotRandom& random) const {
  if (!last_.match || now < busyUntil_ || !own_.known || !other_.known) return std::nullopt;
  const PlayerSight& me = last_.player(player_);
  const PlayerSight& them = last_.player(3 - player_);
  const int mx = own_.x + ahead.x;
  const int my = own_.y + ahead.y;
  const int ammo = me.ammo - ahead.shots;
  int ox = other_.x;
  int oy = other_.y;
  if (me.figure == Figure::kNear && ahead.x == 0 && ahead.y == 0) {
    ox = mx;
    oy = my;
  }
  const int dx = ox - mx;
  const int dy = oy - my;
  const bool same = dx == 0 && dy == 0;
  const bool inLine = !same && ((dx == 0 && std::abs(dy) <= kColumnRange) ||
                                (dy == 0 && std::abs(dx) <= kRowRange));
  int toward = 0;
  if (dx == 0 && dy != 0) toward = dy < 0 ? kUp : kDown;
  if (dy == 0 && dx != 0) toward = dx > 0 ? kRight : kLeft;
  const bool facing = toward != 0 && me.facing == toward;
  const bool figureFits =
      (same && me.figure == Figure::kNear) || (inLine && facing && me.figure == Figure::kFar);

  if (ammo <= 0) return Reload(same, dx, mx, my);
  if (figureFits) return Shoot(random);
  if (!same && !inLine && ammo <= kLowAmmo && them.figure == Figure::kNone) {
    return PlayerAction::kReload;
  }
  if (inLine && !facing && me.facing != 0) {
    // Turning is clockwise only: two turns at most, else walk on to the opponent's cell.
    const int turns = (toward - me.facing + 4) % 4;
    if (turns <= 2) return PlayerAction::kTurn;
  }
  return Walk(dx, dy);
}

std::optional<PlayerAction> BotBrain::Shoot(BotRandom& random) const {
  if (travel_) return PlayerAction::kToggle;
  const PlayerSight& me = last_.player(player_);
  const SightBand& view = SightBandOf(player_);
  const int ax = me.crosshairSeen ? me.aimX : view.centreX;
  const int ay = me.crosshairSeen ? me.aimY : view.centreY;
  const Point target = kAimPoints[player_ - 1];
  const Zone& zone = (me.figure == Figure::kNear ? kNearZones : kFarZones)[player_ - 1];
  const auto slip = [&] { return kMoves[random.Below(4)]; };
  if (!zone.Holds(ax, ay)) {
    if (random.Percent(level_.slipPercent)) return slip();
    if (ax != target.x) return ax < target.x ? PlayerAction::kRight : PlayerAction::kLeft;
    return ay < target.y ? PlayerAction::kDown : PlayerAction::kUp;
  }
  // On the zone: fire, unless the shot is pulled off it at the last moment.
  if (random.Percent(level_.slipPercent / 2)) return slip();
  return PlayerAction::kFire;
}

std::optional<PlayerAction> BotBrain::Walk(int dx, int dy) const {
  if (dx == 0 && dy == 0) return std::nullopt;
  if (!travel_) return PlayerAction::kToggle;
  // Get into the opponent's row or column, whichever brings it within sight sooner.
  const int viaColumn = std::abs(dx) + std::max(0, std::abs(dy) - kColumnRange);
  const int viaRow = std::abs(dy) + std::max(0, std::abs(dx) - kRowRange);
  const bool sideways = dx != 0 && (dy == 0 || viaColumn <= viaRow);
  if (sideways) return dx > 0 ? PlayerAction::kRight : PlayerAction::kLeft;
  return dy > 0 ? PlayerAction::kDown : PlayerAction::kUp;
}

std::optional<PlayerAction> BotBrain::Reload(bool same, int dx, int mx, int my) const {
  const bool seen = same || last_.player(3 - player_).figure != Figure::kNone;
  if (!seen || evaded_) return PlayerAction::kReload;
  // One step out of the opponent's line of sight first.
  if (!travel_) return PlayerAction::kToggle;
  if (dx == 0) return mx < 50 ? PlayerAction::kRight : PlayerAction::kLeft;
  return my < 100 ? PlayerAction::kDown : PlayerAction::kUp;
}

}  // namespace fd
