#include "app/rematch.h"

#include <vector>

namespace fd::app {

namespace {

constexpr std::string_view kTitleStart = "Forest Duel";

// Keys the platform hands over while the question waits; at most one at a time comes from
// an online host, so each is read before the next is asked for.
class OneKey final : public KeySink {
 public:
  [[nodiscard]] bool Empty() const override { return keys_.empty(); }
  void Push(KeyPress key) override {
    if (keys_.size() < 16) keys_.push_back(key);
  }
  std::vector<KeyPress> Take() {
    std::vector<KeyPress> out;
    out.swap(keys_);
    return out;
  }

 private:
  std::vector<KeyPress> keys_;
};

// Asks on the text screen the match ended on; true when every answer is yes. Keys that
// answer nothing (the Enter of a player who has already answered, say) are kept for the
// next briefing's line, as the keyboard would keep them.
bool Ask(const MatchSeries& series, std::vector<KeyPress>& kept) {
  Console& console = series.console;
  Platform& platform = series.platform;
  console.ClearScreen();
  console.PrintText("Another match? (Y/N)", EndLine::kYes);
  RematchAnswers answers(static_cast<bool>(series.keyFrom));
  OneKey keys;
  for (;;) {
    platform.Present(console.screen().picture());
    // Asked as the line reader asks: a guest may type a printable key, not only its
    // player's game keys.
    platform.TakeKeys(keys, KeyAsk::kLine);
    for (const KeyPress key : keys.Take()) {
      const std::optional<bool> yes = RematchAnswer(key);
      if (!yes) {
        if (kept.size() < 16) kept.push_back(key);
        continue;
      }
      const int player = series.keyFrom ? series.keyFrom() : 0;
      answers.Give(player, *yes);
      if (player != 0) {
        console.PrintText(player == 1 ? "Player on top: " : "Player on bottom: ", EndLine::kNo);
        console.PrintText(*yes ? "yes" : "no", EndLine::kYes);
      }
      if (answers.Settled()) {
        platform.Present(console.screen().picture());
        return answers.Again();
      }
    }
    platform.WaitUntil(platform.Monotonic() + platform.LineWait());
  }
}

}  // namespace

std::optional<int> EndScreenLoser(const Picture& picture) {
  constexpr std::uint8_t kRed = 4;
  constexpr int kCell = 8;  // pixels per text cell
  if (picture.pixels == nullptr || picture.screen != ScreenKind::kGraphics ||
      picture.background != kRed) {
    return std::nullopt;
  }
  // Whether any pixel of the first row's cells first..last (from 1) is lit.
  const auto lit = [&picture](int first, int last) {
    for (int y = 0; y < kCell; ++y) {
      const std::uint8_t* row = picture.pixels + static_cast<std::ptrdiff_t>(y) * kScreenWidth;
      for (int x = (first - 1) * kCell; x < last * kCell; ++x) {
        if (row[x] != 0) return true;
      }
    }
    return false;
  };
  // Until the first line is printed the red screen names no one.
  if (!lit(1, 1)) return std::nullopt;
  // "Player on top DIES!" fills cells 1..19, "Player on bottom DIES!" 1..22.
  return lit(20, 22) ? 2 : 1;
}

void ScoreFromPictures::Saw(const Picture& picture) {
  const std::optional<int> loser = EndScreenLoser(picture);
  if (loser && !atEnd_) {
    if (*loser == 1) {
      ++score_.bottom;
    } else {
      ++score_.top;
    }
  }
  atEnd_ = loser.has_value();
}

std::string WithScore(const std::string& title, const Score& score) {
  if (score.top + score.bottom == 0 || title.rfind(kTitleStart, 0) != 0) return title;
  const std::string tally = std::to_string(score.top) + " - " + std::to_string(score.bottom);
  std::string rest = title.substr(kTitleStart.size());
  if (rest.rfind(": ", 0) == 0) rest = ", " + rest.substr(2);
  return std::string(kTitleStart) + ": " + tally + rest;
}

std::optional<bool> RematchAnswer(KeyPress key) {
  // Ctrl-Break and Ctrl-C end the program at a prompt; here they answer no.
  constexpr std::uint8_t kCtrlC = 3;
  if (key.isBreak || key.code == kCtrlC) return false;
  if (key.code == 'y' || key.code == 'Y') return true;
  if (key.code == 'n' || key.code == 'N') return false;
  return std::nullopt;
}

void RematchAnswers::Give(int player, bool yes) {
  if (!bothAnswer_ || player == 1) top_ = yes;
  if (!bothAnswer_ || player == 2) bottom_ = yes;
}

bool RematchAnswers::Settled() const {
  return top_ == false || bottom_ == false || (top_ && bottom_);
}

bool RematchAnswers::Again() const {
  return top_ == true && bottom_ == true;
}

void RunMatches(const MatchSeries& series) {
  Score score;
  std::vector<KeyPress> kept;
  for (;;) {
    Match match(series.console);
    try {
      match.RunMatch();
    } catch (const ProgramEnd&) {
      // Only the end screen ends a match with a fallen player; any other end (Ctrl-C at a
      // prompt, a closed window, a used-up script) ends the program as it always did.
      if (match.state().player(1).health > 0 && match.state().player(2).health > 0) throw;
    }
    // The game tests player 1's health first; so does the score.
    if (match.state().player(1).health <= 0) {
      ++score.bottom;
    } else {
      ++score.top;
    }
    if (series.scored) series.scored(score, match);
    kept.clear();
    if (series.asking) series.asking(true);
    const bool again = Ask(series, kept);
    if (series.asking) series.asking(false);
    if (!again) return;
    series.console.ClearScreen();
    for (const KeyPress key : kept) series.console.keyboard().Push(key);
  }
}

}  // namespace fd::app
