// The computer opponent's decisions: from what it has seen, which of its player's actions
// to take next. It walks in travel mode into the opponent's cell (first turning to face one
// who stands still in its line), or lets an opponent who is coming close in; it fires while the
// near figure shows, from travel mode, whose crosshair rests on the near zone in either view, and
// after one plan of aiming keys where it must aim; it reloads where the opponent cannot
// see it or is about to run dry, else steps out of the line of fire first, and during a
// reload's lost frames presses only the trigger. It remembers what the picture
// no longer shows (a dot under a crosshair ring) and what the picture never shows (whether
// its own player is in travel mode, kept from its own keys).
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

  // Takes in a picture once it has been perceived, in the order they were shown. `random`
  // draws how long to let a coming opponent come before walking up to it.
  void Perceive(const Sight& sight, Micros shownAt, BotRandom& random);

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
  // Whether the trigger goes on at the key rate without a look: during a reload's lost
  // frames in a close fight, for a level that keys through a reload.
  [[nodiscard]] bool KeysThroughReload(Micros now) const;
  // After `now`, the next time a decision can change with nothing new on the screen (a
  // reload's wait, or a wait for a coming opponent, running out); 0 when none is due.
  [[nodiscard]] Micros RethinkAt(Micros now) const;
  [[nodiscard]] int player() const { return player_; }

 private:
  struct Cell {
    bool known = false;
    int x = 0, y = 0;
  };

  // Where things stand for one decision: the cells with the keys ahead counted in.
  struct Situation {
    int mx, my;  // own cell
    int dx, dy;  // the opponent's cell less one's own
    bool same, inLine;
    int toward;  // the facing that looks at the opponent along the line; 0 off the line
    bool facing;
    bool theySee;  // the opponent faces this way along the line, or shares the cell
    bool blind;    // steps taken since the picture decided on are counted in
  };

  [[nodiscard]] std::optional<PlayerAction> Choose(Micros now, const Ahead& ahead,
                                                   BotRandom& random) const;
  [[nodiscard]] std::optional<PlayerAction> Shoot(Figure figure, BotRandom& random) const;
  [[nodiscard]] std::optional<PlayerAction> Walk(const Situation& s) const;
  [[nodiscard]] std::optional<PlayerAction> Evade(const Situation& s) const;
  // Whether the opponent faces this way along the line able to hit from afar.
  [[nodiscard]] bool UnderLongShots(const Situation& s) const;

  int player_;
  Level level_;
  Sight last_;           // the latest perceived picture
  Cell own_, other_;     // the dots, as last seen
  bool travel_ = false;  // the match starts in aim mode
  std::optional<PlayerAction> lastKey_;
  Cell ownAtKey_;               // own dot when the last key was pressed
  bool lastKeyChecked_ = true;  // its effect on the crosshair has been looked at
  Micros pressedAt_ = 0;
  Micros busyUntil_ = 0;      // just after a reload key: nothing yet
  Micros lockedUntil_ = 0;    // a reload's lost frames: only the trigger
  bool evaded_ = false;       // stepped out of the line of fire with an empty gun
  Micros approachedAt_ = -1;  // when the opponent's dot last came closer; -1 never
  Micros movedAt_ = -1;       // when the opponent's dot last moved; -1 never
  Micros letComeFor_ = 0;     // how long after its approach a coming opponent is waited for
};

// Direction helpers shared with the platform wrapper: the map offset of a travel step.
[[nodiscard]] bool IsMove(PlayerAction action);
[[nodiscard]] int StepX(PlayerAction action);
[[nodiscard]] int StepY(PlayerAction action);

}  // namespace fd
