/*
 * Counts the wins of the top and bottom players and puts them, with the last outcome, into words.
 * A match left undecided replaces the last loser with nothing and leaves both counts as they were.
 */
#include "front/series_result.h"

#include <string>

namespace fd::front {

void SeriesResult::Played(std::optional<int> loser) {
  lastLoser_ = loser;
  if (loser == 2) ++topWins_;
  if (loser == 1) ++bottomWins_;
}

LastMatch SeriesResult::Words() const {
  LastMatch words;
  if (seat_ == 0) {
    if (lastLoser_) {
      // The players are 1 and 2, so loser 2 gives 3 - 2 = 1.
      words.result = "Player " + std::to_string(3 - *lastLoser_) + " won";
    } else {
      words.result = "The match was left before its end";
    }
    words.score =
        "Player 1 " + std::to_string(topWins_) + " - " + std::to_string(bottomWins_) + " Player 2";
    return words;
  }
  const int yours = seat_ == 1 ? topWins_ : bottomWins_;
  const int theirs = seat_ == 1 ? bottomWins_ : topWins_;
  if (!lastLoser_) {
    words.result = "The match was left before its end";
  } else {
    words.result = *lastLoser_ == seat_ ? "The computer won" : "You won";
  }
  words.score = "You " + std::to_string(yours) + " - " + std::to_string(theirs) + " Computer";
  return words;
}

}  // namespace fd::front
