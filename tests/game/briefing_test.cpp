// The weapon briefing on the start-up text screen, its prompt, and what the line reader
// does with the typed line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/match.h"
#include "match_rig.h"

namespace fd::test {
namespace {

const std::vector<std::string> kBriefing = {
    "Name     Power    Delay  Ammo  $    Notes",
    "",
    "M16      9        2      10    150  Rapid Assult Rifle preffered by US military",
    "MP5      7        4      20    150  Terrorist Assult Rifle Very light/Small",
    "PC90     13       5      20    400  Heavy Powerful Machine Gun by US military",
    "AK47     6        0      20    150  Rapid Machine Gun used by Russian Military",
    "Uzi      4        4      7     50   Light Small/not powerful machine gun.",
    "Berreta  10       15     12    25   Tough, small, Pistol",
    "Glockk   13       15     15    150  Durable, portable, powerful pistol",
    "Luger    15       15     5     250  Very Strong, German made hand assult weapon.",
    "Sniper R 40       50     3     1000 Super Accurate, Scope included, real power",
    "Rem M870 20       25     5     500  US made standard issue shotgun",
};

// Whether the cell shows c in light grey on black, as the start-up text screen prints.
::testing::AssertionResult GreyCell(const Screen& s, int row, int column, char c) {
  return CellShows(s, row, column, c, Screen::kTextScreenColour);
}

TEST(BriefingTest, TableAndPromptCellForCell) {
  MatchRig rig;  // no keys: the run stops at the prompt
  EXPECT_EQ(rig.Run(), ProgramEnd::Why::kScriptUsedUp);
  const Screen& s = rig.screen();
  ASSERT_EQ(s.kind(), ScreenKind::kText);
  for (std::size_t i = 0; i < kBriefing.size(); ++i) {
    const int row = static_cast<int>(i) + 1;
    EXPECT_EQ(s.TextRow(row), kBriefing[i]) << "row " << row;
    for (int col = 1; col <= Screen::kColumns; ++col) {
      const std::size_t at = static_cast<std::size_t>(col - 1);
      const char c = at < kBriefing[i].size() ? kBriefing[i][at] : ' ';
      ASSERT_TRUE(GreyCell(s, row, col, c));
    }
  }
  // The Luger row fills all 80 columns, and still only one row is used.
  EXPECT_EQ(s.TextRow(10).size(), 80U);
  EXPECT_EQ(s.TextRow(11).substr(0, 8), "Sniper R");
  // The prompt comes right after the table, with no question mark; nothing scrolled.
  EXPECT_EQ(s.TextRow(13), "Player 1:");
  for (int row = 14; row <= Screen::kRows; ++row) EXPECT_EQ(s.TextRow(row), "") << row;
  EXPECT_EQ(s.cursorRow(), 13);
  EXPECT_EQ(s.cursorColumn(), 10);
  EXPECT_EQ(rig.match.frames(), 0);
}

TEST(BriefingTest, AnyAcceptedLineStartsTheSameMatch) {
  MatchRig enter(R"(["\r"])");
  enter.Run();
  const std::vector<std::uint8_t> opening = Pixels(enter.screen());
  for (const char* script : {R"(["M16\r"])", R"(["Sniper R\r"])", R"(["1000\r"])",
                             R"(["\"a,b\"\r"])", R"(["a,b\r", "Uzi\r"])"}) {
    SCOPED_TRACE(script);
    MatchRig rig(script);
    EXPECT_EQ(rig.Run(), ProgramEnd::Why::kScriptUsedUp);
    EXPECT_EQ(rig.screen().kind(), ScreenKind::kGraphics);
    EXPECT_EQ(rig.state().player(1).power, 5);
    EXPECT_EQ(rig.state().player(2).magazineSize, 7);
    EXPECT_EQ(rig.state().player(1).delay, 2);
    EXPECT_EQ(Pixels(rig.screen()), opening);  // a frozen clock draws the same forest
  }
}

TEST(BriefingTest, CommaGetsRedoFromStartAndThePromptAgain) {
  MatchRig rig(R"(["M16,MP5\r"])");
  EXPECT_EQ(rig.Run(), ProgramEnd::Why::kScriptUsedUp);
  const Screen& s = rig.screen();
  EXPECT_EQ(s.kind(), ScreenKind::kText);
  EXPECT_EQ(s.TextRow(12), kBriefing[11]);
  EXPECT_EQ(s.TextRow(13), "Player 1:M16,MP5");
  EXPECT_EQ(s.TextRow(14), "Redo from start");
  EXPECT_EQ(s.TextRow(15), "Player 1:");
  EXPECT_EQ(s.cursorRow(), 15);
  EXPECT_EQ(s.cursorColumn(), 10);
}

TEST(BriefingTest, BreakAtThePromptEndsTheProgram) {
  struct Case {
    const char* name;
    const char* script;
    int messageRow;  // where "Hit any key to return to system" lands
  };
  const Case cases[] = {
      // The key waiting when the break path drops pending keys is lost; the next is the
      // key it awaits.
      {"Ctrl-Break", R"([{"break": true}, "dk"])", 14},
      {"Ctrl-C", R"(["\u0003dk"])", 14},
      {"Ctrl-C after typing", R"(["M1\u0003dk"])", 14},
      {"Ctrl-Break after a refused line", R"(["a,b\r", {"break": true}, "dk"])", 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MatchRig rig(c.script);
    EXPECT_EQ(rig.Run(), ProgramEnd::Why::kEnded);
    EXPECT_EQ(rig.screen().kind(), ScreenKind::kText);
    // Still the start-up screen, so nothing is put back: the message stays.
    EXPECT_EQ(rig.screen().TextRow(1), kBriefing[0]);
    EXPECT_EQ(rig.screen().TextRow(c.messageRow), "Hit any key to return to system");
    EXPECT_EQ(rig.match.frames(), 0);
  }
}

TEST(BriefingTest, BreakShowsTheBreakMessageWhileItWaits) {
  MatchRig rig(R"(["M1", {"break": true}])");
  EXPECT_EQ(rig.Run(), ProgramEnd::Why::kScriptUsedUp);
  EXPECT_EQ(rig.screen().TextRow(13), "Player 1:M1*Break*");
  EXPECT_EQ(rig.screen().TextRow(14), "Hit any key to return to system");
}

}  // namespace
}  // namespace fd::test
