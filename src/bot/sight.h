// What the computer opponent makes of one picture: where the two map dots are, which way
// each player faces, their health and ammunition from the status line, where each crosshair
// stands and which figure shows in each view. It reads pixels only, the way a person reads
// the screen, and knows nothing of the match behind them.
#pragma once

#include <array>
#include <cstdint>

#include "platform/platform.h"

namespace fd {

enum class Figure : std::uint8_t { kNone, kNear, kFar };

// One player's part of the picture. Fields the picture does not show (a dot hidden under a
// crosshair ring, a crosshair pushed off the view) are marked as not seen.
struct PlayerSight {
  bool dotSeen = false;
  int mapX = 0, mapY = 0;  // map cell of the dot (its pixel in the map box)
  int facing = 0;          // 1 up, 2 right, 3 down, 4 left; 0 when unreadable
  bool statusRead = false;
  int health = 0;
  int ammo = 0;
  bool crosshairSeen = false;
  int aimX = 0, aimY = 0;         // crosshair centre, screen pixels
  Figure figure = Figure::kNone;  // the opponent's figure in this player's own view
  friend bool operator==(const PlayerSight&, const PlayerSight&) = default;
};

struct Sight {
  bool match = false;  // the graphics screen with a readable status line
  std::array<PlayerSight, 2> players{};
  [[nodiscard]] const PlayerSight& player(int n) const {
    return players[static_cast<std::size_t>(n - 1)];
  }
  friend bool operator==(const Sight&, const Sight&) = default;
};

// Reads a kScreenWidth x kScreenHeight picture of colour numbers.
[[nodiscard]] Sight ReadSight(const std::uint8_t* pixels, ScreenKind screen);

// The crosshair's centre when its player stands still in travel mode, and the views' bands.
struct SightBand {
  int top, bottom;       // pixel rows of the view, inclusive
  int centreX, centreY;  // where the crosshair starts and returns to after a step
};
[[nodiscard]] const SightBand& SightBandOf(int player);

}  // namespace fd
