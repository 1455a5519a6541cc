// The one record of match state: both players and the three shared fields, with their
// starting values. Every field is a 16-bit signed integer except the key itself and the
// key wait's single-precision counter. The game's procedures read and write it directly.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "game/terms.h"

namespace fd {

// One player's fields, starting as player 1's; MatchState gives player 2 its own row and
// crosshair.
struct PlayerState {
  std::int16_t health = 100;               // the match ends when it is 0 or below
  std::int16_t magazineSize = 7;           // cartridges loaded by a reload
  std::int16_t ammo = 7;                   // cartridges left
  std::int16_t power = 5;                  // the shooter's value in the hit rule
  std::int16_t delay = 2;                  // frames of cooldown after firing
  std::int16_t cooldown = 0;               // frames during which this player's keys are ignored
  std::int16_t mapX = 50;                  // map column, 1..99
  std::int16_t mapY = 80;                  // map row, 76..124
  std::int16_t aimX = kHomeX;              // crosshair x in the player's own view, pixels
  std::int16_t aimY = kHomeY[IndexOf(1)];  // crosshair y, pixels
  std::int16_t facing = kFacingUp;         // kFacingUp, kFacingRight, kFacingDown or kFacingLeft
  std::int16_t travelMode = 0;             // 0 aim mode, 1 travel mode
  std::int16_t visibility = 1;             // chance divisor of the map-dot and sighting rolls
  std::int16_t ping = 0;                   // 1 forces the player's map dot on the next frame
  std::int16_t targetKind = kNoFigure;     // figure last drawn in the own view: none, near, far
};

// Calls fn(name, value) for every PlayerState field, in the order above, so that what lists
// them all (the runner's state file, the tests' and the soak's messages) lists each once.
// The names are the fields' own.
template <class Player, class Fn>
void ForEachField(Player& p, Fn&& fn) {
  fn("health", p.health);
  fn("magazineSize", p.magazineSize);
  fn("ammo", p.ammo);
  fn("power", p.power);
  fn("delay", p.delay);
  fn("cooldown", p.cooldown);
  fn("mapX", p.mapX);
  fn("mapY", p.mapY);
  fn("aimX", p.aimX);
  fn("aimY", p.aimY);
  fn("facing", p.facing);
  fn("travelMode", p.travelMode);
  fn("visibility", p.visibility);
  fn("ping", p.ping);
  fn("targetKind", p.targetKind);
}

struct MatchState {
  // Player n is players[IndexOf(n)]: player 1 (top view) first, then player 2 (bottom view).
  std::array<PlayerState, 2> players{};
  std::int16_t confront = 0;  // 1 after a figure was drawn, until a map step clears it
  std::string key;            // this frame's key; empty if none arrived
  float keyWaitCount = 0.0F;  // the key wait's counter, 0..10000

  MatchState() {
    players[IndexOf(2)].mapY = 120;
    players[IndexOf(2)].aimY = kHomeY[IndexOf(2)];
  }

  PlayerState& player(int n) { return players[IndexOf(n)]; }
  [[nodiscard]] const PlayerState& player(int n) const { return players[IndexOf(n)]; }
};

}  // namespace fd
