// The players' keys: both share one keyboard and see the same single key each frame.
// Player 1 uses letters on the left of the keyboard, player 2 the keypad's digits and
// operators; each player reacts only to the keys of their own column.

#include <cstddef>
#include <cstdint>
#include <string>

#include "game/match.h"
#include "game/player_keys.h"
#include "game/terms.h"

namespace fd {

namespace {

// One player's key column, and where travel mode throws that player's crosshair.
struct KeyColumn {
  char left, right, up, down;
  char toggle;  // aim mode <-> travel mode
  char reload, turn, ping;
  char fire;
  std::int16_t travelDownY;  // pixels; beyond the bottom edge of the player's own view
  View view;                 // the player's own view
};

constexpr KeyColumn Column(int player, std::int16_t travelDownY) {
  // The table's row holds the keys in the order of KeyColumn's first nine fields.
  const auto& keys = kPlayerKeyTable[static_cast<std::size_t>(player - 1)];
  const auto key = [&keys](std::size_t action) { return static_cast<char>(keys[action]); };
  return {key(0), key(1), key(2), key(3),      key(4),        key(5),
          key(6), key(7), key(8), travelDownY, ViewOf(player)};
}

constexpr KeyColumn kPlayer1Keys = Column(1, 210);
constexpr KeyColumn kPlayer2Keys = Column(2, 250);

// Travel mode puts the crosshair just past the view's edges, so this frame's edge step
// moves the player one map cell. Pixels.
constexpr std::int16_t kTravelLeftX = -10;
constexpr std::int16_t kTravelRightX = 650;
constexpr std::int16_t kTravelUpY = -10;

// Aim mode moves the crosshair this far per key. Pixels.
constexpr int kAimStepX = 50;
constexpr int kAimStepY = 10;

constexpr std::int16_t kReloadCooldown = 20;  // frames

std::int16_t Add16(std::int16_t value, int delta) {
  return static_cast<std::int16_t>(value + delta);  // 16-bit signed, as all game arithmetic
}

// Player 1's letters are compared lower-cased, so Shift and Caps Lock make no difference;
// only A..Z change.
char LowerLetter(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

void Match::HandlePlayerKeys(int player) {
  // Keys match by the character they give, so the main keyboard's digits and "-", "*", "/"
  // act as the keypad's. An extended key (code 0 and a scan code) matches nothing.
  if (state_.key.size() != 1) return;
  const char exact = state_.key[0];
  const KeyColumn& keys = player == 1 ? kPlayer1Keys : kPlayer2Keys;
  const char c = player == 1 ? LowerLetter(exact) : exact;
  PlayerState& p = state_.player(player);

  // Movement: always in map directions, whatever the facing.
  if (c == keys.left) {
    p.aimX = p.travelMode == 0 ? Add16(p.aimX, -kAimStepX) : kTravelLeftX;
  } else if (c == keys.right) {
    p.aimX = p.travelMode == 0 ? Add16(p.aimX, kAimStepX) : kTravelRightX;
  } else if (c == keys.up) {
    p.aimY = p.travelMode == 0 ? Add16(p.aimY, -kAimStepY) : kTravelUpY;
  } else if (c == keys.down) {
    p.aimY = p.travelMode == 0 ? Add16(p.aimY, kAimStepY) : keys.travelDownY;
  } else if (c == keys.toggle) {
    p.travelMode = p.travelMode == 0 ? 1 : 0;
  } else if (c == keys.reload) {
    // Faithful: a reload is allowed with a full magazine and still locks the player's keys
    // for 20 frames; the game never refused it.
    p.ammo = p.magazineSize;
    p.cooldown = kReloadCooldown;
  } else if (c == keys.turn) {
    // Clockwise: up, right, down, left. From left this reaches kFacingWrap, which the
    // frame puts back to up after the keys.
    p.facing = Add16(p.facing, 1);
    DrawForestView(keys.view);
  } else if (c == keys.ping) {
    DrawForestView(keys.view);
    p.ping = 1;  // the next frame's map shows this player's dot whatever the roll
  } else if (exact == keys.fire) {
    FireShot(player);
  }
}

}  // namespace fd
