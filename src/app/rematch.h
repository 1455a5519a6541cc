// Matches one after another on one console, for online play and for --rematch: the game
// runs one match and ends it through its end screen as it always has; here, after that
// end, "Another match? (Y/N)" is asked on the start-up text screen, and when every answer
// is yes the next match begins with its briefing on the same console (the same session,
// codes and watchers online). Online both players answer, each with their own keyboard;
// on one machine one answer speaks for the two players at it. The score counts the
// matches each player has won.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "console/console.h"
#include "game/match.h"
#include "platform/platform.h"

namespace fd::app {

struct Score {
  int top = 0;     // matches won by player 1
  int bottom = 0;  // matches won by player 2
  friend bool operator==(const Score&, const Score&) = default;
};

// The title with the score after "Forest Duel" once a match has been won:
// "Forest Duel: 2 - 1, ..." or "Forest Duel: 2 - 1". A title of another shape is kept.
[[nodiscard]] std::string WithScore(const std::string& title, const Score& score);

// Which player the end screen in the picture names as the loser (1 or 2), if it shows the
// end screen: the graphics screen shown all red, "Player on top DIES!" or "Player on
// bottom DIES!" on its first row (the bottom's line is three cells longer). A guest or
// watcher reads the score off the screen this way, as the person at it does.
[[nodiscard]] std::optional<int> EndScreenLoser(const Picture& picture);

// The score as a series of pictures shows it: each end screen counts once, when it first
// shows.
class ScoreFromPictures {
 public:
  void Saw(const Picture& picture);
  [[nodiscard]] const Score& score() const { return score_; }

 private:
  Score score_;
  bool atEnd_ = false;
};

// Y or y is yes; N, n, Ctrl-C and Ctrl-Break are no; any other key is no answer.
[[nodiscard]] std::optional<bool> RematchAnswer(KeyPress key);

// The answers to one question. With `bothAnswer`, player 1's and player 2's count
// separately (a second answer of one player replaces the first); without it, one answer
// is everyone's.
class RematchAnswers {
 public:
  explicit RematchAnswers(bool bothAnswer) : bothAnswer_(bothAnswer) {}
  void Give(int player, bool yes);
  // Settled: someone said no, or every answer is in.
  [[nodiscard]] bool Settled() const;
  // Settled with every answer yes.
  [[nodiscard]] bool Again() const;

 private:
  bool bothAnswer_;
  std::optional<bool> top_, bottom_;
};

struct MatchSeries {
  Console& console;
  Platform& platform;  // the one the console stands on
  // Whose key was read last (1 or 2); empty when one answer speaks for both players.
  std::function<int()> keyFrom;
  // Called with true while the question waits for both players' answers, false once they
  // are in (a ProgramEnd at the question leaves it true, so the caller knows where the
  // program ended); may be empty.
  std::function<void(bool)> asking;
  // Called with the score after each match, and the match that ended.
  std::function<void(const Score&, const Match&)> scored;
};

// Runs a match, then asks; again while the answers are yes. Returns once they are not,
// with the console on the text screen; a ProgramEnd from the platform (a closed window, a
// used-up script) passes through.
void RunMatches(const MatchSeries& series);

}  // namespace fd::app
