#include "bot/brain.h"

#include <cstdlib>

namespace fd {

namespace {

// A reload costs 20 frames of lost keys, and an idle frame lasts at most a little over
// 100 ms: after this long the keys count again whatever the other player does. Until then
// only the trigger is worth pressing (a lost shot costs nothing, and every key ends a frame
// sooner); a lost toggle or step would leave the remembered mode or cell wrong.
constexpr Micros kReloadLock = 2'200'000;
// Right after the reload key, nothing: the status line has yet to show the full magazine.
constexpr Micros kReloadWait = 300'000;

// An opponent with this few cartridges left runs dry before a reload is done: reloading
// in its sight costs little, and its own reload follows.
constexpr int kFewLeft = 2;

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

// An opponent whose dot came closer this recently is coming: let it come rather than walk
// into a chase in which both keep stepping past each other. Two who wait for each other
// would wait alike for ever, so each waits this long and a share of the spread drawn anew,
// as two people at a door do: one of them goes first.
constexpr Micros kLetItCome = 1'200'000;
constexpr Micros kLetItComeSpread = 1'500'000;

// An opponent whose dot has not moved for this long stands still.
constexpr Micros kStandsStill = 2'000'000;

int Opposite(int facing) {
  return (facing + 1) % 4 + 1;
}

PlayerAction StepToward(int facing) {
  switch (facing) {
    case kUp:
      return PlayerAction::kUp;
    case kRight:
      return PlayerAction::kRight;
    case kDown:
      return PlayerAction::kDown;
    default:
      return PlayerAction::kLeft;
  }
}

// The map's cells, where a step may lead.
constexpr int kMapLeft = 1, kMapRight = 99, kMapTop = 76, kMapBottom = 124;
bool OnMap(int x, int y) {
  return x >= kMapLeft && x <= kMapRight && y >= kMapTop && y <= kMapBottom;
}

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

void BotBrain::Perceive(const Sight& sight, Micros shownAt, BotRandom& random) {
  last_ = sight;
  if (!sight.match) return;
  const PlayerSight& me = sight.player(player_);
  const PlayerSight& them = sight.player(3 - player_);
  const Cell before = other_;
  if (me.dotSeen) own_ = {true, me.mapX, me.mapY};
  if (them.dotSeen) other_ = {true, them.mapX, them.mapY};
  // Sharing a cell, one dot covers the other; the near figure tells where the hidden one is.
  if (me.figure == Figure::kNear) {
    if (me.dotSeen && !them.dotSeen) other_ = own_;
    if (them.dotSeen && !me.dotSeen) own_ = other_;
  }
  if (before.known && own_.known && (before.x != other_.x || before.y != other_.y)) {
    const int was = std::abs(before.x - own_.x) + std::abs(before.y - own_.y);
    const int is = std::abs(other_.x - own_.x) + std::abs(other_.y - own_.y);
    if (is < was) {
      approachedAt_ = shownAt;
      letComeFor_ = kLetItCome + random.Below(kLetItComeSpread + 1);
    }
    movedAt_ = shownAt;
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
  if (IsMove(action) && last_.player(player_).ammo <= 0) evaded_ = true;
  if (action == PlayerAction::kReload) {
    evaded_ = false;
    busyUntil_ = now + kReloadWait;
    lockedUntil_ = now + kReloadLock;
  }
}

bool BotBrain::KeysThroughReload(Micros now) const {
  // The reload filled the magazine at once; only its lost frames stand between it and the
  // next hit, and every key, lost or not, ends one of them. Waiting to see the full magazine
  // first would leave those frames to the opponent's shots for a reaction's time.
  return level_.keysThroughReload && now < lockedUntil_ && last_.match &&
         last_.player(player_).figure == Figure::kNear;
}

Micros BotBrain::RethinkAt(Micros now) const {
  Micros at = 0;
  for (const Micros t :
       {busyUntil_, lockedUntil_, approachedAt_ < 0 ? Micros{0} : approachedAt_ + letComeFor_}) {
    if (t > now && (at == 0 || t < at)) at = t;
  }
  return at;
}

std::optional<PlayerAction> BotBrain::Decide(Micros now, const Ahead& ahead,
                                             BotRandom& random) const {
  const std::optional<PlayerAction> action = Choose(now, ahead, random);
  if (action && now < lockedUntil_ && *action != PlayerAction::kFire) return std::nullopt;
  return action;
}

std::optional<PlayerAction> BotBrain::Choose(Micros now, const Ahead& ahead,
                                             BotRandom& random) const {
  if (!last_.match || now < busyUntil_ || !own_.known || !other_.known) return std::nullopt;
  const PlayerSight& me = last_.player(player_);
  const PlayerSight& them = last_.player(3 - player_);
  Situation s{};
  s.mx = own_.x + ahead.x;
  s.my = own_.y + ahead.y;
  const int ammo = me.ammo - ahead.shots;
  int ox = other_.x;
  int oy = other_.y;
  if (me.figure == Figure::kNear && ahead.x == 0 && ahead.y == 0) {
    ox = s.mx;
    oy = s.my;
  }
  s.dx = ox - s.mx;
  s.dy = oy - s.my;
  s.same = s.dx == 0 && s.dy == 0;
  s.inLine = !s.same && ((s.dx == 0 && std::abs(s.dy) <= kColumnRange) ||
                         (s.dy == 0 && std::abs(s.dx) <= kRowRange));
  if (s.dx == 0 && s.dy != 0) s.toward = s.dy < 0 ? kUp : kDown;
  if (s.dy == 0 && s.dx != 0) s.toward = s.dx > 0 ? kRight : kLeft;
  s.facing = s.toward != 0 && me.facing == s.toward;
  s.theySee = s.same || (s.inLine && them.facing == Opposite(s.toward));
  s.blind = ahead.x != 0 || ahead.y != 0;
  const bool nearFigure = s.same && me.figure == Figure::kNear;

  if (ammo <= 0) {
    if (!s.theySee || them.ammo <= kFewLeft || evaded_) return PlayerAction::kReload;
    return Evade(s);
  }
  // Coming means its last move brought it closer: one that has just passed by, or stepped
  // away, is not waited for (it may stand behind, facing this way).
  const bool coming =
      approachedAt_ >= 0 && approachedAt_ == movedAt_ && now - approachedAt_ < letComeFor_;
  // Long shots take a third of a near one's health and spend the magazine the close fight
  // needs: the bot closes in, or lets an opponent who is coming close in, and shoots there.
  if (nearFigure) return Shoot(me.figure, random);
  // Topping up the magazine is safe only well away from the opponent's line.
  const bool nearby = std::abs(s.dx) + std::abs(s.dy) <= 2 || s.inLine;
  if (!nearby && ammo <= kLowAmmo) return PlayerAction::kReload;
  const bool still = movedAt_ < 0 || now - movedAt_ >= kStandsStill;
  if (still && s.inLine && !s.facing && !s.theySee && me.facing != 0) {
    // An opponent who stands in the line is faced before the walk up, so that its figure
    // shows; one on the move is met in its cell instead of losing keys to turns, and so is
    // one who faces this way and may be shooting: turning under its fire costs the keys of
    // the walk into its cell. Turning is clockwise only: two turns at most, else walk on to
    // the opponent's cell.
    const int turns = (s.toward - me.facing + 4) % 4;
    if (turns <= 2) return PlayerAction::kTurn;
  }
  if (coming && !UnderLongShots(s) && !s.same && std::abs(s.dx) + std::abs(s.dy) <= kRowRange + 1) {
    // Waits for it. Long shots are not taken (see above), so the crosshair stays where the
    // near zone holds it in both views: aiming for the far zone first would cost the bottom
    // view, whose centre lies below that zone, keys the top view never spends.
    return std::nullopt;
  }
  return Walk(s);
}

bool BotBrain::UnderLongShots(const Situation& s) const {
  // An opponent who faces this way along the line with its crosshair on its far zone can hit
  // from where it stands (the top view's crosshair rests there; the bottom view's lies below
  // it): a wait there would be spent under its fire.
  const PlayerSight& them = last_.player(3 - player_);
  const SightBand& theirView = SightBandOf(3 - player_);
  const int tx = them.crosshairSeen ? them.aimX : theirView.centreX;
  const int ty = them.crosshairSeen ? them.aimY : theirView.centreY;
  return s.theySee && !s.same && kFarZones[2 - player_].Holds(tx, ty);
}

std::optional<PlayerAction> BotBrain::Shoot(Figure figure, BotRandom& random) const {
  const PlayerSight& me = last_.player(player_);
  const SightBand& view = SightBandOf(player_);
  // In travel mode the crosshair rests at the view's centre: the near zone holds it in both
  // views, the far zone only in the top one.
  const int ax = me.crosshairSeen ? me.aimX : view.centreX;
  const int ay = me.crosshairSeen ? me.aimY : view.centreY;
  const Zone& zone = (figure == Figure::kNear ? kNearZones : kFarZones)[player_ - 1];
  if (zone.Holds(ax, ay)) return PlayerAction::kFire;
  // A slip: the trigger pulled before the crosshair is there, a cartridge wasted.
  if (random.Percent(level_.slipPercent)) return PlayerAction::kFire;
  if (travel_) return PlayerAction::kToggle;
  const Point target = kAimPoints[player_ - 1];
  if (ax != target.x) return ax < target.x ? PlayerAction::kRight : PlayerAction::kLeft;
  return ay < target.y ? PlayerAction::kDown : PlayerAction::kUp;
}

std::optional<PlayerAction> BotBrain::Walk(const Situation& s) const {
  if (s.same) return std::nullopt;
  // The step into the opponent's cell waits for a picture that shows where it is now: taken
  // blind, two walkers step through each other's cells and past.
  if (s.blind && std::abs(s.dx) + std::abs(s.dy) <= 1) return std::nullopt;
  if (!travel_) return PlayerAction::kToggle;
  // Get into the opponent's row or column, whichever brings it within sight sooner.
  const int viaColumn = std::abs(s.dx) + std::max(0, std::abs(s.dy) - kColumnRange);
  const int viaRow = std::abs(s.dy) + std::max(0, std::abs(s.dx) - kRowRange);
  const bool sideways = s.dx != 0 && (s.dy == 0 || viaColumn <= viaRow);
  if (sideways) return s.dx > 0 ? PlayerAction::kRight : PlayerAction::kLeft;
  return s.dy > 0 ? PlayerAction::kDown : PlayerAction::kUp;
}

std::optional<PlayerAction> BotBrain::Evade(const Situation& s) const {
  // One step to where the opponent's facing does not look: out of its line, or, from its
  // cell, to a side it does not face. Turning goes clockwise only, so the side it would need
  // the most turns to face comes first: the one to its left, then the one behind it.
  if (!travel_) return PlayerAction::kToggle;
  const int theirFacing = last_.player(3 - player_).facing;
  const int from = theirFacing == 0 ? kUp : theirFacing;
  for (const int turns : {3, 2, 1, 0}) {
    const int d = (from - 1 + turns) % 4 + 1;
    const PlayerAction step = StepToward(d);
    const int nx = s.mx + StepX(step);
    const int ny = s.my + StepY(step);
    if (!OnMap(nx, ny)) continue;
    if (s.same && d == theirFacing) continue;
    // Along the line stays in it: only a step across leaves it.
    if (!s.same && (d == s.toward || d == Opposite(s.toward))) continue;
    return step;
  }
  return PlayerAction::kReload;
}

}  // namespace fd
