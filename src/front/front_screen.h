// The front screen and the screens behind it, drawn by the console on its 80 x 25 text
// layer in the game's font and colours: the numbered list of what to play, the computer's
// level and seat, the link to join, the kept replays, the settings and the help. It runs
// on a console of its own over the program's platform, so the match it leads to never
// knows it exists; it says what the person chose and the program plays it.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "console/console.h"
#include "front/join_link.h"
#include "front/menu.h"
#include "front/settings.h"
#include "platform/platform.h"

namespace fd::front {

// What the person chose.
struct FrontChoice {
  enum class What : std::uint8_t { kTwoPlayers, kComputer, kHost, kJoin, kReplay, kQuit };
  What what = What::kQuit;
  int level = 0;           // kComputer: the computer's level
  int seat = 1;            // kComputer: the person's seat, 1 top, 2 bottom
  JoinTarget join;         // kJoin: where to join (or watch)
  std::size_t replay = 0;  // kReplay: the index in FrontSetup::replays
};

// The last match, for the screen that comes back after it.
struct LastMatch {
  std::string result;  // "You won", "The computer won", "Player 1 won"
  std::string score;   // "You 2 - 1 Computer"
};

struct FrontSetup {
  int lowestLevel = 1;  // the computer's levels
  int highestLevel = 1;
  int defaultLevel = 1;
  // The kept replays, newest first, one line each (date, players, result, length).
  std::vector<std::string> replays;
  Settings settings;              // as they stand
  PlayerKeyTable originalKeys{};  // what "reset to the original keys" puts back
  // Called with the settings whenever the settings screen is left; may be empty.
  std::function<void(const Settings&)> saved;
  // Called with what the screen drawn says it is: its heading, or on the front screen the
  // last match's result and score (empty when none), for the window's title; may be empty.
  std::function<void(const std::string&)> shown;
};

class FrontScreen {
 public:
  static constexpr std::size_t kReplaysShown = 15;  // rows of the replay list

  FrontScreen(Platform& platform, FrontSetup setup);

  // Shows the front screen (with the last match's result and "Play again" highlighted,
  // when given) and the screens behind it until the person chooses something to play or
  // to quit. "Play again" is the last choice made again. A ProgramEnd from the platform (a
  // closed window) passes through.
  FrontChoice Run(const std::optional<LastMatch>& last);
  // The kept replays' lines, newest first, as they stand now.
  void SetReplays(std::vector<std::string> replays) { setup_.replays = std::move(replays); }
  // The help, until a key is pressed.
  void ShowHelp();
  // Text pasted (from the clipboard): the join screen takes it as typed, up to a line's
  // length; the other screens ignore it.
  void Paste(std::string_view text);

  // The key a click or a tap on text cell (row, column), both from 1, stands for: the item
  // drawn on that row of the screen shown, if any.
  [[nodiscard]] std::optional<KeyPress> KeyAt(int row, int column) const;

  [[nodiscard]] const Settings& settings() const { return setup_.settings; }
  [[nodiscard]] const Console& console() const { return console_; }

 private:
  // Waits for a key, showing the screen meanwhile; F1 shows the help over it first.
  KeyPress NextKey();
  KeyPress AwaitKey();
  // Clears the screen to a heading on row 2.
  void Heading(const std::string& title);
  void DrawMenu(const Menu& menu, int firstRow);
  void Print(int row, int column, const std::string& text, int colour);
  void Footer(const std::string& hint);
  std::optional<FrontChoice> RunMain(Menu& menu, const std::optional<LastMatch>& last);
  std::optional<FrontChoice> Choose(char key);
  std::optional<FrontChoice> ChooseComputer();
  std::optional<FrontChoice> ChooseJoin();
  std::optional<FrontChoice> ChooseReplay();
  void RunSettings();
  void RemapKeys(int player);
  void DrawHelp();

  // Puts back the screen's redraw when a screen behind it is left.
  class RedrawScope {
   public:
    explicit RedrawScope(FrontScreen& screen) : screen_(screen), saved_(screen.redraw_) {}
    ~RedrawScope() { screen_.redraw_ = std::move(saved_); }
    RedrawScope(const RedrawScope&) = delete;
    RedrawScope& operator=(const RedrawScope&) = delete;

   private:
    FrontScreen& screen_;
    std::function<void()> saved_;
  };

  Platform& platform_;
  Console console_;
  FrontSetup setup_;
  std::optional<FrontChoice> lastChoice_;
  // The item on each text row of the screen shown, for clicks: its key, or 0.
  std::vector<char> rowKeys_;
  std::function<void()> redraw_;  // draws the screen shown again, after the help
  std::string pasted_;            // pasted and not yet handed over
  std::string paste_;             // handed over with the last kPasteScan
};

// The label of a player's key, as the help and the settings show it.
[[nodiscard]] std::string KeyName(std::uint8_t code);

}  // namespace fd::front
