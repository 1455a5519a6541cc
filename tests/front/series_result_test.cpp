#include "front/series_result.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace fd::front {
namespace {

TEST(SeriesResultTest, TheResultInWordsAndTheScoreWithNames) {
  struct Case {
    int seat;                                // the person's; 0 for two players
    std::vector<std::optional<int>> losers;  // the matches' losers in order
    std::string result;
    std::string score;
  };
  const Case cases[] = {
      {0, {2}, "Player 1 won", "Player 1 1 - 0 Player 2"},
      {0, {2, 1, 1}, "Player 2 won", "Player 1 1 - 2 Player 2"},
      {1, {2}, "You won", "You 1 - 0 Computer"},
      {1, {2, 1, 2}, "You won", "You 2 - 1 Computer"},
      {1, {1}, "The computer won", "You 0 - 1 Computer"},
      // In the bottom seat the person wins when player 1 falls.
      {2, {1, 1, 2}, "The computer won", "You 2 - 1 Computer"},
      {2, {1}, "You won", "You 1 - 0 Computer"},
      // A match left undecided counts for no one.
      {1, {2, std::nullopt}, "The match was left before its end", "You 1 - 0 Computer"},
  };
  for (const Case& c : cases) {
    SeriesResult series(c.seat);
    for (const std::optional<int>& loser : c.losers) series.Played(loser);
    EXPECT_EQ(series.Words().result, c.result) << "seat " << c.seat;
    EXPECT_EQ(series.Words().score, c.score) << "seat " << c.seat;
  }
}

}  // namespace
}  // namespace fd::front
