// The opening sequence, the frame loop with its key wait and count-downs, the health tests
// and the end screen.
#include "game/match.h"

#include <gtest/gtest.h>

#include <string>

#include "match_rig.h"

namespace fd::test {
namespace {

void ExpectStartingValues(const MatchState& s) {
  for (int n = 1; n <= 2; ++n) {
    SCOPED_TRACE("player " + std::to_string(n));
    const PlayerState& p = s.player(n);
    EXPECT_EQ(p.health, 100);
    EXPECT_EQ(p.magazineSize, 7);
    EXPECT_EQ(p.ammo, 7);
    EXPECT_EQ(p.power, 5);
    EXPECT_EQ(p.delay, 2);
    EXPECT_EQ(p.cooldown, 0);
    EXPECT_EQ(p.mapX, 50);
    EXPECT_EQ(p.mapY, n == 1 ? 80 : 120);
    EXPECT_EQ(p.aimX, 320);
    EXPECT_EQ(p.aimY, n == 1 ? 35 : 160);
    EXPECT_EQ(p.facing, 1);
    EXPECT_EQ(p.travelMode, 0);
    EXPECT_EQ(p.visibility, 1);
    EXPECT_EQ(p.ping, 0);
    EXPECT_EQ(p.targetKind, 0);
  }
  EXPECT_EQ(s.confront, 0);
  EXPECT_EQ(s.key, "");
  EXPECT_EQ(s.keyWaitCount, 0.0F);
}

TEST(OpeningTest, FillsTheStartingValuesAndSwitchesToGraphics) {
  MatchRig rig;
  // Anything left in the record is replaced by the starting values.
  rig.player(1).health = 3;
  rig.player(2).mapX = 9;
  rig.player(2).targetKind = 2;
  rig.state().confront = 1;
  rig.state().key = "z";
  rig.state().keyWaitCount = 17.0F;
  rig.Open();
  ExpectStartingValues(rig.state());
  EXPECT_EQ(rig.screen().kind(), ScreenKind::kGraphics);
  EXPECT_EQ(rig.match.frames(), 0);
  EXPECT_TRUE(rig.platform.scriptUsedUp());
}

TEST(KeyWaitTest, PollsUntilAKeyOrTheBound) {
  struct Case {
    const char* name;
    std::int64_t emptyPolls;  // polls that find no key before "z" arrives
    std::string key;          // the frame's key
    std::int64_t polls;       // polls the wait made
  };
  const Case cases[] = {
      {"key at once", 0, "z", 1},
      {"key after five empty polls", 5, "z", 6},
      // The 10,001st poll is the last; its result is the frame's key.
      {"key at the last poll", 10000, "z", 10001},
      {"no key within the bound", 10001, "", 10001},
      {"no key, long idle", 50000, "", 10001},
  };
  for (const Case& c : cases) {
    MatchRig rig;
    rig.AddIdlePolls(c.emptyPolls);
    rig.platform.AddKeys(ParseKeyScript(R"(["z"])"));
    rig.match.WaitForKey();
    EXPECT_EQ(rig.state().key, c.key) << c.name;
    EXPECT_EQ(rig.platform.polls(), c.polls) << c.name;
    EXPECT_EQ(rig.state().keyWaitCount, 0.0F) << c.name;
  }
}

TEST(KeyWaitTest, TakesOneKeyPerWaitAndLeavesTheRest) {
  MatchRig rig(R"(["ab"])");
  rig.match.WaitForKey();
  EXPECT_EQ(rig.state().key, "a");
  rig.match.WaitForKey();
  EXPECT_EQ(rig.state().key, "b");
  EXPECT_EQ(rig.platform.polls(), 2);
}

TEST(KeyWaitTest, ExtendedKeyIsCodeZeroThenScanCode) {
  MatchRig rig(R"([{"scan": 72}])");
  rig.match.WaitForKey();
  EXPECT_EQ(rig.state().key, std::string("\0H", 2));
}

TEST(FrameLoopTest, IdleFramesAfterTheBriefingEachCount) {
  MatchRig rig(R"(["\r", {"idle": 3}])");
  EXPECT_EQ(rig.Run(), ProgramEnd::Why::kScriptUsedUp);
  EXPECT_EQ(rig.match.frames(), 3);
  // Three full waits, then the fourth frame's first poll finds the script used up.
  EXPECT_EQ(rig.platform.polls(), 3 * 10001 + 1);
  ExpectStartingValues(rig.state());
  EXPECT_EQ(rig.screen().TextRow(1), "Confront: 0");
}

TEST(FrameLoopTest, CooldownsCountDownAndFacingWrapsAtTheEndOfTheFrame) {
  MatchRig rig;
  rig.Open();
  rig.player(1).cooldown = 2;
  rig.player(2).cooldown = 1;
  rig.player(1).facing = 5;
  rig.player(2).facing = 4;
  rig.AddIdleFrames(3);
  rig.match.RunFrame();
  EXPECT_EQ(rig.player(1).cooldown, 1);
  EXPECT_EQ(rig.player(2).cooldown, 0);
  EXPECT_EQ(rig.player(1).facing, 1);
  EXPECT_EQ(rig.player(2).facing, 4);
  rig.match.RunFrame();
  rig.match.RunFrame();
  EXPECT_EQ(rig.player(1).cooldown, 0);  // never below 0
  EXPECT_EQ(rig.player(2).cooldown, 0);
  EXPECT_EQ(rig.match.frames(), 3);
}

TEST(FrameLoopTest, CrosshairsAndDotsShowDuringTheWaitAndAreWipedAfterIt) {
  MatchRig rig;
  rig.Open();
  // Stop at the first poll of the wait: the marks are on the screen.
  EXPECT_THROW(rig.match.RunFrame(), ProgramEnd);
  EXPECT_EQ(rig.screen().Pixel(330, 35), 15);   // player 1's ring, rightmost point
  EXPECT_EQ(rig.screen().Pixel(320, 164), 15);  // player 2's ring, lowest point
  EXPECT_EQ(rig.screen().Pixel(50, 80), 12);
  EXPECT_EQ(rig.screen().Pixel(50, 120), 13);
  EXPECT_EQ(rig.screen().TextRow(1), "");  // the confront line comes after the wait

  MatchRig idle;
  idle.Open();
  idle.AddIdleFrames(1);
  idle.match.RunFrame();
  EXPECT_EQ(idle.screen().Pixel(330, 35), 2);
  EXPECT_EQ(idle.screen().Pixel(320, 164), 2);
  EXPECT_EQ(idle.screen().Pixel(50, 80), 0);
  EXPECT_EQ(idle.screen().Pixel(50, 120), 0);
  EXPECT_EQ(idle.screen().TextRow(1), "Confront: 0");
}

TEST(HealthTest, FirstFallenPlayerDecidesTheEndScreen) {
  struct Case {
    int health1, health2;
    int loser;  // 0: the match goes on
  };
  const Case cases[] = {
      {0, 100, 1}, {100, 0, 2}, {0, 0, 1}, {-4, -9, 1}, {1, -1, 2}, {1, 1, 0}, {100, 100, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.health1) + ", " + std::to_string(c.health2));
    MatchRig rig;
    rig.Open();
    rig.player(1).health = static_cast<std::int16_t>(c.health1);
    rig.player(2).health = static_cast<std::int16_t>(c.health2);
    rig.AddIdleFrames(1);
    if (c.loser == 0) {
      rig.match.RunFrame();
      EXPECT_EQ(rig.screen().background(), 0);
      EXPECT_EQ(rig.screen().TextRow(1), "Confront: 0");
    } else {
      // The end screen waits for a line and the script is used up.
      try {
        rig.match.RunFrame();
        ADD_FAILURE() << "no end screen";
      } catch (const ProgramEnd& end) {
        EXPECT_EQ(end.why, ProgramEnd::Why::kScriptUsedUp);
      }
      EXPECT_EQ(rig.screen().TextRow(1),
                c.loser == 1 ? "Player on top DIES!" : "Player on bottom DIES!");
      EXPECT_EQ(rig.screen().TextRow(2),
                c.loser == 1 ? "Player on bottom WINS!" : "Player on top WINS!");
    }
    // The frame that ends the match is counted too.
    EXPECT_EQ(rig.match.frames(), 1);
  }
}

TEST(EndScreenTest, IsRedWithWhiteTextAndAnEmptyPrompt) {
  MatchRig rig;
  rig.Open();
  rig.AddIdleFrames(2);
  rig.match.RunFrame();
  rig.player(2).health = 0;
  EXPECT_THROW(rig.match.RunFrame(), ProgramEnd);
  const Screen& s = rig.screen();
  EXPECT_EQ(s.kind(), ScreenKind::kGraphics);
  EXPECT_EQ(s.background(), 4);  // colour 0 shows red: the whole screen is red
  EXPECT_EQ(s.textColour(), 15);
  // The screen was cleared: nothing but the two lines is left, in white.
  for (int row = 3; row <= Screen::kRows; ++row) EXPECT_EQ(s.TextRow(row), "") << row;
  const std::string dies = "Player on bottom DIES!";
  for (int col = 1; col <= static_cast<int>(dies.size()); ++col) {
    EXPECT_TRUE(CellShows(s, 1, col, dies[static_cast<std::size_t>(col - 1)], 15));
  }
  int white = 0;
  for (int y = 0; y < Screen::kHeight; ++y) {
    for (int x = 0; x < Screen::kWidth; ++x) {
      const std::uint8_t p = s.Pixel(x, y);
      ASSERT_TRUE(p == 0 || (p == 15 && y < 16)) << x << ", " << y << ": " << int{p};
      white += p == 15 ? 1 : 0;
    }
  }
  EXPECT_GT(white, 0);
  // The empty prompt leaves the cursor at the start of row 3.
  EXPECT_EQ(s.cursorRow(), 3);
  EXPECT_EQ(s.cursorColumn(), 1);
  EXPECT_EQ(rig.match.frames(), 2);
}

TEST(EndScreenTest, TypedLineEndsTheProgramOnTheTextScreen) {
  MatchRig rig(R"(["\r", {"idle": 1}, "well played\r", "more"])");
  rig.match.OpenMatch();
  rig.player(1).health = 0;
  try {
    rig.match.RunFrame();
    ADD_FAILURE() << "the program did not end";
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.why, ProgramEnd::Why::kEnded);
    EXPECT_EQ(end.exitCode, 0);
  }
  EXPECT_EQ(rig.screen().kind(), ScreenKind::kText);
  EXPECT_EQ(rig.screen().TextRow(1), "");
  EXPECT_EQ(rig.match.frames(), 1);
  EXPECT_FALSE(rig.platform.scriptUsedUp());  // the keys after the line are never read
}

TEST(EndScreenTest, BreakAtThePromptEndsTheProgram) {
  MatchRig rig(R"(["\r", {"idle": 1}, "gg", {"break": true}, "dk"])");
  rig.match.OpenMatch();
  rig.player(2).health = -3;
  try {
    rig.match.RunFrame();
    ADD_FAILURE() << "the program did not end";
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.why, ProgramEnd::Why::kEnded);
  }
  EXPECT_EQ(rig.screen().kind(), ScreenKind::kText);
}

}  // namespace
}  // namespace fd::test
