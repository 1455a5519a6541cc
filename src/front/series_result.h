// What the front screen says after a match: the result in words and the series' score with
// names, from the person's side when one person plays the computer ("You won", "You 2 - 1
// Computer") and by player number when two play ("Player 1 won", "Player 1 2 - 1 Player 2").
#pragma once

#include <optional>

#include "front/front_screen.h"

namespace fd::front {

class SeriesResult {
 public:
  // `seat` is the person's against the computer (1 top, 2 bottom); 0 for two players.
  explicit SeriesResult(int seat = 0) : seat_(seat) {}

  // A match ended: `loser` is the player whose health fell (1 or 2), or nothing when it
  // was left before it was decided.
  void Played(std::optional<int> loser);

  [[nodiscard]] LastMatch Words() const;
  [[nodiscard]] int seat() const { return seat_; }

 private:
  int seat_;
  int topWins_ = 0;
  int bottomWins_ = 0;
  std::optional<int> lastLoser_;
};

}  // namespace fd::front
