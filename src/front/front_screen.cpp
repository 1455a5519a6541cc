/*
 * Runs the menus shown before a match and turns key presses into a FrontChoice for the caller. Run
 * repeats RunMain until a choice comes back; Choose opens the screen behind an item, and an empty
 * result means the front screen is drawn again. Each menu or input screen stores in redraw_ a
 * lambda that paints it whole from its current state, then waits in NextKey, which can lay the
 * help over it and call redraw_ to put it back. Heading clears both the picture and rowKeys_, so
 * it comes first in a painting, before the menu rows fill rowKeys_ for KeyAt.
 */
#include "front/front_screen.h"

#include <algorithm>
#include <array>
#include <utility>

namespace fd::front {

namespace {

// Colour numbers of the 16-colour palette.
constexpr int kGrey = 7;
constexpr int kWhite = 15;
constexpr int kYellow = 14;
constexpr int kBlack = 0;
constexpr int kCyan = 11;

constexpr int kItemColumn = 22;  // where a list's items start
constexpr int kItemWidth = 40;   // how wide a highlighted item is, cells
// Fifteen items from row 8 end on row 22, just above the footer on rows 23 and 24; a longer list
// would run into it.
constexpr int kListRow = 8;      // the first item's row on the front screen
// What AwaitKey returns for a paste: a scan code no key of the PC's gives.
constexpr std::uint8_t kPasteScan = 0xFF;

// Indexed by action number: RemapKeys casts an item's key less '1' to PlayerAction and uses the
// same index in a player's row of keys, so the order here must match both.
constexpr std::array<const char*, kPlayerActions> kActionNames = {
    "Move left", "Move right", "Move up",      "Move down", "Aim / travel mode",
    "Reload",    "Turn",       "Ping the map", "Fire"};

FrontChoice Chosen(FrontChoice::What what) {
  FrontChoice choice;
  choice.what = what;
  return choice;
}

std::string Yes(bool on) {
  return on ? "yes" : "no";
}

// Players count from 1, the table's rows from 0. Each name is followed by a space, the last one
// too.
std::string KeyRow(const PlayerKeyTable& keys, int player) {
  std::string row;
  for (const std::uint8_t code : keys[static_cast<std::size_t>(player - 1)]) {
    row += KeyName(code) + ' ';
  }
  return row;
}

}  // namespace

// A letter shows as a capital, so 'w' gives "W", although RemapKeys stores it in lower case. Other
// codes but the backquote show as the character itself.
std::string KeyName(std::uint8_t code) {
  if (code == '`') return "` (backquote)";
  if (code >= 'a' && code <= 'z') return std::string(1, static_cast<char>(code - 'a' + 'A'));
  return std::string(1, static_cast<char>(code));
}

FrontScreen::FrontScreen(Platform& platform, FrontSetup setup)
    : platform_(platform), console_(platform), setup_(std::move(setup)) {}

// Only holds the text until AwaitKey next looks. A second paste before then replaces the first,
// and an empty one is not reported, since AwaitKey tests for a non-empty string.
void FrontScreen::Paste(std::string_view text) {
  pasted_ = text.substr(0, kMaxLinkLength);
}

// Blocks until there is a paste or a key. A paste goes ahead of queued keys: its text moves to
// paste_ and the caller gets just the kPasteScan press. The picture is presented only when no key
// is waiting, so a caller must finish drawing before it calls this.
KeyPress FrontScreen::AwaitKey() {
  for (;;) {
    if (!pasted_.empty()) {
      paste_ = std::move(pasted_);
      // A moved-from string may still hold text; unless it is emptied here, the same paste could
      // be reported again.
      pasted_.clear();
      return KeyPress::Extended(kPasteScan);
    }
    platform_.TakeKeys(console_.keyboard(), KeyAsk::kLine);
    if (const std::optional<KeyPress> key = console_.keyboard().Pop()) return *key;
    platform_.Present(console_.screen().picture());
    platform_.WaitUntil(platform_.Monotonic() + platform_.LineWait());
  }
}

// Takes F1 out of the stream, so the screens that wait here need no help handling of their own.
// The help page overwrites the picture, hence the redraw. Code that must see F1 itself calls
// AwaitKey instead.
KeyPress FrontScreen::NextKey() {
  for (;;) {
    const KeyPress key = AwaitKey();
    if (key != KeyPress::Extended(kF1Scan)) return key;
    ShowHelp();
    if (redraw_) redraw_();
  }
}

// Turns a screen row into the press of the item drawn on it, as if its key had been typed. The
// whole row counts, whatever the column. A 0 marks a row without an item, and before the first
// Heading rowKeys_ may be shorter than the screen, hence the size test.
std::optional<KeyPress> FrontScreen::KeyAt(int row, int /*column*/) const {
  if (row < 1 || row > static_cast<int>(rowKeys_.size())) return std::nullopt;
  const char key = rowKeys_[static_cast<std::size_t>(row - 1)];
  if (key == 0) return std::nullopt;
  return KeyPress::Char(static_cast<std::uint8_t>(key));
}

// The text is cut at column 80, since one more character would continue on the next row and, low
// on the screen, scroll it. From column 3 there is room for 80 - 3 + 1 = 78 characters. The column
// must lie within 1..80.
void FrontScreen::Print(int row, int column, const std::string& text, int colour) {
  console_.MoveCursor(row, column);
  console_.SetColours(colour, kBlack);
  console_.PrintText(text.substr(0, static_cast<std::size_t>(Screen::kColumns - column + 1)),
                     EndLine::kNo);
}

void FrontScreen::Heading(const std::string& title) {
  console_.ClearScreen();
  rowKeys_.assign(Screen::kRows, 0);
  Print(2, 3, "FOREST DUEL", kYellow);
  Print(2, 16, title, kWhite);
  if (setup_.shown) setup_.shown(title);
}

void FrontScreen::Footer(const std::string& hint) {
  Print(23, 3, hint, kGrey);
  Print(24, 3, "F1 help    Alt+Enter or F11 fullscreen    F8 sound off and on", kGrey);
}

// Pads or cuts each line to 40 cells, so the highlight has an even width; the key and its spaces
// take 4 of them, leaving 36 for the label. Each row's key is also noted in rowKeys_, which is why
// Heading, which zeroes that table, must run before this.
void FrontScreen::DrawMenu(const Menu& menu, int firstRow) {
  for (std::size_t i = 0; i < menu.items().size(); ++i) {
    const MenuItem& item = menu.items()[i];
    const int row = firstRow + static_cast<int>(i);
    std::string text = std::string(" ") + item.key + "  " + item.label;
    text.resize(kItemWidth, ' ');
    console_.MoveCursor(row, kItemColumn);
    // The highlight is a cell background, which Screen keeps per cell only on the text screen; on
    // the graphics screen a background recolours number 0 everywhere.
    if (i == menu.selected()) {
      console_.SetColours(kBlack, kGrey);
    } else {
      console_.SetColours(kGrey, kBlack);
    }
    console_.PrintText(text, EndLine::kNo);
    if (row >= 1 && row <= Screen::kRows) rowKeys_[static_cast<std::size_t>(row - 1)] = item.key;
  }
  console_.SetColours(kGrey, kBlack);
}

// "Play again" needs both a finished match and a choice remembered from an earlier call, so it is
// missing on the first run.
FrontChoice FrontScreen::Run(const std::optional<LastMatch>& last) {
  std::vector<MenuItem> items;
  if (last && lastChoice_) items.push_back({'P', "Play again"});
  for (MenuItem item : std::initializer_list<MenuItem>{{'1', "Two players at one keyboard"},
                                                       {'2', "Against the computer"},
                                                       {'3', "Host a match online"},
                                                       {'4', "Join a match online"},
                                                       {'5', "Watch a replay"},
                                                       {'6', "Settings"},
                                                       {'7', "Help"},
                                                       {'0', "Quit"}}) {
    items.push_back(std::move(item));
  }
  // Built once, outside the loop, so the selected item is still selected after coming back from a
  // screen behind.
  Menu menu(std::move(items));
  for (;;) {
    if (std::optional<FrontChoice> choice = RunMain(menu, last)) {
      // Quitting is not remembered, so "Play again" repeats the last real choice.
      if (choice->what != FrontChoice::What::kQuit) lastChoice_ = choice;
      return *choice;
    }
  }
}

// One stay on the front screen: a choice to hand to the caller, or nothing when a screen behind
// was left without one. The lambda refers to Run's menu and last match, so it is usable only while
// Run is active.
std::optional<FrontChoice> FrontScreen::RunMain(Menu& menu, const std::optional<LastMatch>& last) {
  redraw_ = [this, &menu, &last] {
    Heading("");
    // Replaces the empty title that Heading has just passed to the same callback.
    if (last && setup_.shown) setup_.shown(last->result + ", " + last->score);
    Print(3, 3, "A duel in a forest, for two players at one keyboard or online.", kGrey);
    if (last) {
      Print(5, kItemColumn + 1, last->result, kWhite);
      Print(6, kItemColumn + 1, last->score, kCyan);
    }
    DrawMenu(menu, kListRow);
    Footer("Press a number, or choose with the arrows and Enter, or click.");
  };
  redraw_();
  for (;;) {
    const MenuStep step = menu.Press(NextKey());
    if (step.kind == MenuStep::Kind::kBack) return FrontChoice{};
    if (step.kind == MenuStep::Kind::kMoved) redraw_();
    if (step.kind != MenuStep::Kind::kChosen) continue;
    std::optional<FrontChoice> choice = Choose(step.key);
    if (choice) return choice;
    return std::nullopt;  // back from a screen behind: the front screen is drawn again
  }
}

std::optional<FrontChoice> FrontScreen::Choose(char key) {
  switch (key) {
    case 'P':
      // The item is offered only when lastChoice_ is set, so this result is not empty.
      return lastChoice_;
    case '1':
      return Chosen(FrontChoice::What::kTwoPlayers);
    case '2':
      return ChooseComputer();
    case '3':
      return Chosen(FrontChoice::What::kHost);
    case '4':
      return ChooseJoin();
    case '5':
      return ChooseReplay();
    case '6':
      RunSettings();
      return std::nullopt;
    case '7':
      ShowHelp();
      return std::nullopt;
    default:
      return FrontChoice{};
  }
}

std::optional<FrontChoice> FrontScreen::ChooseComputer() {
  const RedrawScope scope(*this);
  std::vector<MenuItem> items;
  // A level is encoded as one digit, '0' + level, and read back as key - '0', so levels must stay
  // within 0..9.
  for (int level = setup_.lowestLevel; level <= setup_.highestLevel; ++level) {
    std::string label = "Level " + std::to_string(level);
    if (level == setup_.lowestLevel) label += ", the gentlest";
    if (level == setup_.highestLevel) label += ", the quickest";
    if (level == setup_.defaultLevel) label += " (default)";
    items.push_back({static_cast<char>('0' + level), label});
  }
  items.push_back({'S', ""});
  // The start selection is an index, not a level: with levels from 1 and a default of 3 it is 2.
  // The default must not lie below the lowest level, or the unsigned index would wrap.
  Menu menu(std::move(items), static_cast<std::size_t>(setup_.defaultLevel - setup_.lowestLevel));
  int seat = 1;
  const std::size_t seatItem = menu.items().size() - 1;
  redraw_ = [this, &menu, &seat, seatItem] {
    menu.Relabel(seatItem, seat == 1 ? "Your seat: the top view (player 1)"
                                     : "Your seat: the bottom view (player 2)");
    Heading("Against the computer");
    Print(5, 3, "Choose the computer's level. You play with either key cluster or a pad.", kGrey);
    DrawMenu(menu, kListRow);
    Footer("A level's number starts the match; S changes the seat; Esc goes back.");
  };
  redraw_();
  for (;;) {
    const MenuStep step = menu.Press(NextKey());
    if (step.kind == MenuStep::Kind::kBack) return std::nullopt;
    // Choosing the seat item, or pressing Left or Right on it, swaps the seat; merely moving onto
    // it does not. 3 - seat turns 1 into 2 and 2 into 1.
    const bool seatKey = step.key == 'S' && step.kind != MenuStep::Kind::kMoved &&
                         step.kind != MenuStep::Kind::kNothing;
    if (seatKey) seat = 3 - seat;
    // The seat item can be chosen too and must not start a match: 'S' - '0' would give level 35.
    if (step.kind == MenuStep::Kind::kChosen && !seatKey) {
      FrontChoice choice = Chosen(FrontChoice::What::kComputer);
      choice.level = step.key - '0';
      choice.seat = seat;
      return choice;
    }
    redraw_();
  }
}

// Edits one line until it reads as a link or the player leaves. A line that cannot be read stays
// as typed, with a complaint below, so it can be corrected. Both ways out hide the cursor that the
// redraw shows.
std::optional<FrontChoice> FrontScreen::ChooseJoin() {
  const RedrawScope scope(*this);
  std::string line;
  std::string complaint;
  redraw_ = [this, &line, &complaint] {
    Heading("Join a match online");
    Print(5, 3, "Type or paste the link the host gave, such as", kGrey);
    Print(6, 5, "http://192.168.1.20:47650/#code=7K3F-Q9XM", kWhite);
    Print(7, 3, "or the host's address and the code: 192.168.1.20:47650 7K3F-Q9XM", kGrey);
    Print(8, 3, "A link with #watch= watches the match instead.", kGrey);
    Print(11, 3, "> " + line, kWhite);
    Print(13, 3, complaint, kYellow);
    Footer("Enter joins; Backspace deletes; Ctrl+V pastes; Esc goes back.");
    // Comes after all printing, because each Print moves the cursor. The typed text starts at
    // column 5, after "> ", so 10 characters put the cursor on column 15; from 74 on it stays at
    // column 79 while the line itself may grow further.
    console_.MoveCursor(11, 5 + static_cast<int>(std::min<std::size_t>(line.size(), 74)));
    console_.screen().ShowCursor(true);
  };
  redraw_();
  for (;;) {
    const KeyPress key = NextKey();
    if (key.code == kEscCode || key.isBreak) break;
    if (key.code == kEnterCode) {
      if (std::optional<JoinTarget> target = ReadJoinLink(line)) {
        console_.screen().ShowCursor(false);
        FrontChoice choice = Chosen(FrontChoice::What::kJoin);
        choice.join = std::move(*target);
        return choice;
      }
      complaint = "That is neither a link nor an address and a code.";
    } else if (key == KeyPress::Extended(kPasteScan)) {
      // Pasted text is added to what is already typed. Only printable ASCII is kept, which drops
      // line breaks and tabs copied along with a link; whatever exceeds the length limit is
      // dropped.
      for (const char c : paste_) {
        if (c >= ' ' && c < 127 && line.size() < kMaxLinkLength) line.push_back(c);
      }
      complaint.clear();
    } else if (key.code == '\b') {
      if (!line.empty()) line.pop_back();
    } else if (key.code >= ' ' && key.code < 127 && line.size() < kMaxLinkLength) {
      line.push_back(static_cast<char>(key.code));
      complaint.clear();
    }
    redraw_();
  }
  console_.screen().ShowCursor(false);
  return std::nullopt;
}

std::optional<FrontChoice> FrontScreen::ChooseReplay() {
  const RedrawScope scope(*this);
  std::vector<MenuItem> items;
  constexpr std::string_view kKeys = "123456789ABCDEF";
  // The 15 keys cap the list whatever kReplaysShown is, so the rows stay within 8..22 and the
  // indexing of rowKeys_ below stays in range.
  const std::size_t shown = std::min({setup_.replays.size(), kReplaysShown, kKeys.size()});
  for (std::size_t i = 0; i < shown; ++i) items.push_back({kKeys[i], setup_.replays[i]});
  Menu menu(std::move(items));
  redraw_ = [this, &menu, shown] {
    Heading("Watch a replay");
    if (shown == 0) {
      Print(5, 3, "No match has been kept yet: every match played here is kept when it ends.",
            kGrey);
    } else {
      Print(5, 3, "The newest first: the date, who played, the result and the length.", kGrey);
      Print(6, 3, "Space pauses, Right goes faster, Left goes back, Esc or closing ends.", kGrey);
    }
    // Does DrawMenu's work with wider lines, from column 3 over 76 cells, and so must fill
    // rowKeys_ itself for clicks to find the items.
    for (std::size_t i = 0; i < menu.items().size(); ++i) {
      const MenuItem& item = menu.items()[i];
      const int row = kListRow + static_cast<int>(i);
      std::string text = std::string(" ") + item.key + "  " + item.label;
      text.resize(Screen::kColumns - 4, ' ');
      console_.MoveCursor(row, 3);
      console_.SetColours(i == menu.selected() ? kBlack : kGrey,
                          i == menu.selected() ? kGrey : kBlack);
      console_.PrintText(text, EndLine::kNo);
      rowKeys_[static_cast<std::size_t>(row - 1)] = item.key;
    }
    Footer("Press its key, or choose with the arrows and Enter, or click; Esc goes back.");
  };
  redraw_();
  for (;;) {
    const MenuStep step = menu.Press(NextKey());
    if (step.kind == MenuStep::Kind::kBack) return std::nullopt;
    if (step.kind == MenuStep::Kind::kChosen) {
      FrontChoice choice = Chosen(FrontChoice::What::kReplay);
      // The items were added in the order of setup_.replays, so the menu index is also the
      // replay's index: key 'A' is index 9.
      choice.replay = menu.selected();
      return choice;
    }
    redraw_();
  }
}

// Edits setup_.settings in place, so a change counts at once and Esc does not undo it. The labels
// start empty and are filled from the settings at each redraw.
void FrontScreen::RunSettings() {
  const RedrawScope scope(*this);
  Settings& settings = setup_.settings;
  Menu menu({{'1', ""}, {'2', ""}, {'3', ""}, {'4', ""}, {'5', ""}, {'6', ""}, {'0', "Back"}});
  redraw_ = [this, &menu, &settings] {
    menu.Relabel(0, "Volume: " + std::to_string(settings.volume) + " %");
    menu.Relabel(1, "Start in fullscreen: " + Yes(settings.fullscreen));
    menu.Relabel(2, "Start with the sound off: " + Yes(settings.mute));
    menu.Relabel(3, "Player 1's keys");
    menu.Relabel(4, "Player 2's keys");
    menu.Relabel(5, "Reset to the original keys");
    Heading("Settings");
    Print(5, 3, "Left and Right change the volume by 10 %; Enter changes the others.", kGrey);
    DrawMenu(menu, kListRow);
    Print(17, kItemColumn + 1, "Player 1: " + KeyRow(settings.keys, 1), kGrey);
    Print(18, kItemColumn + 1, "Player 2: " + KeyRow(settings.keys, 2), kGrey);
    Footer("The settings are kept for the next start. Esc or 0 goes back.");
  };
  constexpr int kVolumeStep = 10;  // percent
  for (;;) {
    redraw_();
    const MenuStep step = menu.Press(NextKey());
    if (step.kind == MenuStep::Kind::kBack ||
        (step.kind == MenuStep::Kind::kChosen && step.key == '0')) {
      break;
    }
    const bool chosen = step.kind == MenuStep::Kind::kChosen;
    if (step.key == '1' && step.kind == MenuStep::Kind::kLeft) {
      // Clamped at both ends: a volume of 5 goes down to 0, not -5. Choosing the item raises the
      // volume just as Right does.
      settings.volume = std::max(0, settings.volume - kVolumeStep);
    } else if (step.key == '1' && (step.kind == MenuStep::Kind::kRight || chosen)) {
      settings.volume = std::min(kMaxVolume, settings.volume + kVolumeStep);
    } else if (chosen && step.key == '2') {
      settings.fullscreen = !settings.fullscreen;
    } else if (chosen && step.key == '3') {
      settings.mute = !settings.mute;
    } else if (chosen && (step.key == '4' || step.key == '5')) {
      // '4' gives player 1 and '5' player 2. On return the loop calls redraw_ at once and relies
      // on it being this screen's lambda again.
      RemapKeys(step.key - '3');
    } else if (chosen && step.key == '6') {
      settings.keys = setup_.originalKeys;
    }
  }
  // Called once on leaving, by Esc or by 0, whether or not anything changed.
  if (setup_.saved) setup_.saved(settings);
}

void FrontScreen::RemapKeys(int player) {
  const RedrawScope scope(*this);
  std::vector<MenuItem> items;
  for (std::size_t a = 0; a < kPlayerActions; ++a) {
    items.push_back({static_cast<char>('1' + a), ""});
  }
  Menu menu(std::move(items));
  std::string note;
  // A reference into the settings, so a new key shows in the menu at the next redraw and in the
  // help page too.
  auto& row = setup_.settings.keys[static_cast<std::size_t>(player - 1)];
  redraw_ = [this, &menu, &note, &row, player] {
    for (std::size_t a = 0; a < kPlayerActions; ++a) {
      std::string label = kActionNames[a];
      label.resize(20, ' ');
      menu.Relabel(a, label + KeyName(row[a]));
    }
    Heading("Player " + std::to_string(player) + "'s keys");
    Print(5, 3, "Choose an action, then press the new key for it. The keys are read by", kGrey);
    Print(6, 3, "their place on the keyboard, as a US keyboard has them.", kGrey);
    DrawMenu(menu, kListRow);
    Print(19, 3, note, kYellow);
    Footer("Esc goes back.");
  };
  for (;;) {
    redraw_();
    const MenuStep step = menu.Press(NextKey());
    if (step.kind == MenuStep::Kind::kBack) return;
    if (step.kind != MenuStep::Kind::kChosen) continue;
    const auto action = static_cast<PlayerAction>(step.key - '1');
    note = "Press the new key for " + std::string(kActionNames[menu.selected()]) +
           " (Esc keeps the old one).";
    // Paints the prompt before the wait, as AwaitKey presents only what is already drawn.
    redraw_();
    // Not NextKey, which would open the help on F1 instead of handing the press over to be judged
    // here. Esc keeps the old key and so can never be assigned.
    const KeyPress key = AwaitKey();
    note.clear();
    if (key.code == kEscCode) continue;
    // A letter is one key whatever its case, as the game reads it.
    std::uint8_t code = key.code;
    if (code >= 'A' && code <= 'Z') code = static_cast<std::uint8_t>(code - 'A' + 'a');
    if (KeyFree(setup_.settings.keys, player, action, code)) {
      row[menu.selected()] = code;
    } else {
      note = "That key cannot be used: it is another action's, or no character key.";
    }
  }
}

// Reads the current settings, so remapped keys show. The columns are 20 and 16 cells wide from
// column 3, putting the players' keys at columns 23 and 39; the heading string is spaced to match.
void FrontScreen::DrawHelp() {
  const PlayerKeyTable& keys = setup_.settings.keys;
  Heading("Help");
  Print(4, 3, "Keys                Player 1 (top)  Player 2 (bottom, Num Lock on)", kWhite);
  for (std::size_t a = 0; a < kPlayerActions; ++a) {
    std::string row = kActionNames[a];
    row.resize(20, ' ');
    std::string top = KeyName(keys[0][a]);
    top.resize(16, ' ');
    Print(5 + static_cast<int>(a), 3, row + top + KeyName(keys[1][a]), kGrey);
  }
  // The seven lines below fill rows 15..21, which leaves one free row above the footer.
  int row = 15;
  auto line = [this, &row](const std::string& text, int colour) { Print(row++, 3, text, colour); };
  line("Past the view's edge your crosshair steps you one cell; travel mode steps.", kGrey);
  line("Near figure (same cell): any shot on it hits and takes 5 to 14 health.", kGrey);
  line("Far figure: aim ABOVE it, up to its own height; a hit takes 1 to 5.", kGrey);
  line("Close range hurts about three times more. Reload locks your keys 2 s.", kGrey);
  line("Ping redraws your view and marks your dot on the map.", kGrey);
  line("Pause holds the game until the next key.  Alt+Enter or F11: fullscreen.", kWhite);
  line("F8: sound off and on.  F12: the last 10 s as a GIF.  Briefing: press Enter.", kWhite);
  Footer("Press any key to go back.");
}

// Waits with AwaitKey, so F1 closes the page like any other key instead of opening it again. It
// does not restore the screen beneath; the caller has to redraw.
void FrontScreen::ShowHelp() {
  DrawHelp();
  AwaitKey();
}

}  // namespace fd::front
