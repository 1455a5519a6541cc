// The computer opponent's decisions: from what it has seen, which of its player's actions
// to take next. It walks in travel mode to a cell from which it can shoot, turns to face the
// opponent, switches to aim mode, puts the crosshair on the figure's hit zone and fires
// while the figure shows, and reloads an empty gun when the opponent cannot see it. It
// remembers what the picture no longer shows (a dot under a crosshair ring) and what the
// picture never shows (whether its own player is in travel mode, kept from its own keys).
// When it may act is not decided here: the platform wrapper holds it to the level's limits.
#pragma once

#include <optional>

#include "bot/levels.h"
#include "bot/sight.h"
#include "platform/players.h"

namespace fd {

class BotBrain {
 public:
  BotBrain(int player, const Level& level) : player_(player), level_(level) {}

  // Takes in a picture once it has been perceived, in the order they were shown.
  void Perceive(const Sight& sight, Micros shownAt);

  // Keys already pressed whose effect is not in view yet, so that a walk or a volley can go
  // on between looks: travel steps (map columns, rows) and shots.
  struct Ahead {
    int x = 0, y = 0;
    int shots = 0;
  };

  // The next action, or none for now. `now` is on the platform's monotonic clock.
  [[nodiscard]] std::optional<PlayerAction> Decide(Micros now, const Ahead& ahead,
                                                   BotRandom& random) const;

  // The action was pressed at `now`.
  void Pressed(PlayerAction action, Micros now);

  [[nodiscard]] bool travelMode() const { return travel_; }
  // Until when a reload keeps the player's keys from counting.
  [[nodiscard]] Micros busyUntil() const { return busyUntil_; }
  [[nodiscard]] int player() const { return player_; }

 private:
  struct Cell {
    bool known = false;
    int x = 0, y = 0;
  };

  [[nodiscard]] std::optional<PlayerAction> Shoot(BotRandom& random) const;
  [[nodiscard]] std::optional<PlayerAction> Walk(int dx, int dy) const;
  [[nodiscard]] std::optional<PlayerAction> Reload(bool same, int dx, int mx, int my) const;

  int player_;
  Level level_;
  Sight last_;           // the latest perceived picture
  Cell own_, other_;     // the dots, as last seen
  bool travel_ = false;  // the match starts in aim mode
  std::optional<PlayerAction> lastKey_;
  Cell ownAtKey_;               // own dot when the last key was pressed
  bool lastKeyChecked_ = true;  // its effect on the crosshair has been looked at
  Micros pressedAt_ = 0;
  Micros busyUntil_ = 0;  // a reload's lost frames
  bool evaded_ = false;   // one step out of sight before reloading under fire
};

// Direction helpers shared with the platform wrapper: the map offset of a travel step.
[[nodiscard]] bool IsMove(PlayerAction action);
[[nodiscard]] int StepX(PlayerAction action);
[[nodiscard]] int StepY(PlayerAction action);

}  // namespace fd
