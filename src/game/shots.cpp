// Shots: a fire key spends a cartridge, tests the crosshair against the hit zone of the
// figure kind last drawn in the shooter's own view, takes health off the opponent on a
// hit, sounds the shot and starts the shooter's cooldown. There is no projectile and no
// other feedback: the tone sounds for hits and misses alike.

#include <cstdint>

#include "game/match.h"
#include "game/terms.h"

namespace fd {

namespace {

// A hit zone, inclusive on every bound, pixels.
struct Zone {
  int left, top, right, bottom;
  [[nodiscard]] bool Holds(int x, int y) const {
    return x >= left && x <= right && y >= top && y <= bottom;
  }
};

// Faithful: the zones are fixed rectangles, not the drawn figures. The far zones lie above
// the far figures' bodies and player 2's near zone reaches up into the top view; they are
// how the game always judged a shot.
constexpr Zone kNearZones[] = {{300, 15, 400, 94}, {300, 81, 400, 200}};  // by IndexOf(shooter)
constexpr Zone kFarZones[] = {{300, 15, 350, 60}, {300, 105, 350, 150}};

constexpr int kShotHz = 50;
constexpr int kShotTicks = 1;  // clock ticks of 1/18.2 s

// The hit rule: the damage roll scaled by the shooter's power, 5 being the unit.
constexpr int kPowerUnit = 5;

}  // namespace

void Match::FireShot(int shooter) {
  PlayerState& p = state_.player(shooter);
  PlayerState& opponent = state_.player(OpponentOf(shooter));
  if (p.ammo <= 0) return;  // an empty gun: no shot, no tone, no cooldown
  p.ammo = static_cast<std::int16_t>(p.ammo - 1);

  const std::size_t view = IndexOf(shooter);
  int roll = 0;
  if (p.targetKind == kNearFigure && kNearZones[view].Holds(p.aimX, p.aimY)) {
    roll = console_.RandomDraw(10) + 4;  // 5..14
  } else if (p.targetKind == kFarFigure && kFarZones[view].Holds(p.aimX, p.aimY)) {
    roll = console_.RandomDraw(5);  // 1..5
  }
  if (roll > 0) {
    // 16-bit signed throughout: roll x power fits easily, and health stops the match at 0.
    const auto damage = static_cast<std::int16_t>(roll * p.power / kPowerUnit);
    opponent.health = static_cast<std::int16_t>(opponent.health - damage);
  }

  console_.PlayTone(kShotHz, kShotTicks);
  p.cooldown = p.delay;
}

}  // namespace fd
