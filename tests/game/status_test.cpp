// The status layer: map box and strip, the status line's pieces and colours, the facing
// arrows, the map dots with their rolls, the crosshairs, the green rings and the confront
// line.
#include <gtest/gtest.h>

#include <string>

#include "console/draw.h"
#include "game/match.h"
#include "match_rig.h"

namespace fd::test {
namespace {

// Checks the characters and pixels of text row 13 from column 14 on.
void ExpectStatusRow(const Screen& s, const std::string& text, std::uint8_t lineColour) {
  EXPECT_EQ(s.TextRow(13), std::string(13, ' ') + text);
  for (int col = 14; col < 14 + static_cast<int>(text.size()); ++col) {
    const std::uint8_t fg = col == 18 || col == 46 ? 15 : lineColour;  // the arrows are white
    EXPECT_TRUE(CellShows(s, 13, col, text[static_cast<std::size_t>(col - 14)], fg));
  }
}

TEST(StatusLineTest, PiecesLandInTheirColumns) {
  struct Case {
    int health1, ammo1, health2, ammo2, facing1, facing2;
    std::string text;  // row 13 from column 14
  };
  const Case cases[] = {
      // 14..26 "1->   Health:", 27..31 health, 32..36 "Ammo:", 37..39 ammo,
      // 40..55 "  2->    Health:", 56..60, 61..65 "Ammo:", 66..68.
      {100, 7, 100, 7, 1, 1, "1-> ^ Health: 100 Ammo: 7   2-> ^  Health: 100 Ammo: 7"},
      // A two-digit health moves everything after it one column left; the arrows stay.
      {42, 7, 100, 7, 2, 3, "1-> > Health: 42 Ammo: 7   2->  V Health: 100 Ammo: 7"},
      {100, 0, 9, 3, 4, 2, "1-> < Health: 100 Ammo: 0   2-> >  Health: 9 Ammo: 3"},
      {-5, 7, 55, 6, 3, 4, "1-> V Health:-5 Ammo: 7   2->   <Health: 55 Ammo: 6"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    MatchRig rig;
    rig.Open();
    rig.player(1).health = static_cast<std::int16_t>(c.health1);
    rig.player(1).ammo = static_cast<std::int16_t>(c.ammo1);
    rig.player(2).health = static_cast<std::int16_t>(c.health2);
    rig.player(2).ammo = static_cast<std::int16_t>(c.ammo2);
    rig.player(1).facing = static_cast<std::int16_t>(c.facing1);
    rig.player(2).facing = static_cast<std::int16_t>(c.facing2);
    rig.match.DrawStatus();
    ExpectStatusRow(rig.screen(), c.text, 15);
    EXPECT_EQ(rig.screen().TextAt(13, 18), "^>V<"[c.facing1 - 1]);
    EXPECT_EQ(rig.screen().TextAt(13, 46), "^>V<"[c.facing2 - 1]);
  }
}

TEST(StatusLineTest, RedWhenThePlayersAreClose) {
  struct Case {
    int x1, y1, x2, y2;
    bool close;
  };
  const Case cases[] = {
      {50, 80, 50, 120, false},  // the starting cells
      {41, 100, 50, 100, true},  {40, 100, 50, 100, false}, {59, 100, 50, 100, true},
      {60, 100, 50, 100, false}, {50, 96, 50, 100, true},   {50, 95, 50, 100, false},
      {50, 104, 50, 100, true},  {50, 105, 50, 100, false}, {58, 97, 50, 100, true},
      {50, 100, 50, 100, true},
  };
  const std::string text = "1-> ^ Health: 100 Ammo: 7   2-> ^  Health: 100 Ammo: 7";
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x1) + "," + std::to_string(c.y1) + " and " +
                 std::to_string(c.x2) + "," + std::to_string(c.y2));
    MatchRig rig;
    rig.Open();
    rig.player(1).mapX = static_cast<std::int16_t>(c.x1);
    rig.player(1).mapY = static_cast<std::int16_t>(c.y1);
    rig.player(2).mapX = static_cast<std::int16_t>(c.x2);
    rig.player(2).mapY = static_cast<std::int16_t>(c.y2);
    rig.match.DrawStatus();
    ExpectStatusRow(rig.screen(), text, c.close ? 4 : 15);
    EXPECT_EQ(rig.screen().textColour(), 15);  // back to white after the line
    EXPECT_EQ(rig.screen().background(), 0);
  }
}

TEST(StatusLayerTest, MapBoxAndStripArePaintedOverTheViews) {
  MatchRig rig;
  rig.Open();
  rig.match.DrawStatus();
  const Screen& s = rig.screen();
  // Map box (1, 75)-(100, 125): white outline, black inside.
  for (int x = 1; x <= 100; ++x) {
    EXPECT_EQ(s.Pixel(x, 75), 15);
    EXPECT_EQ(s.Pixel(x, 125), 15);
    for (int y = 76; y <= 124; ++y) {
      if (x > 1 && x < 100) {
        ASSERT_EQ(s.Pixel(x, y), 0) << x << ", " << y;
      }
    }
  }
  for (int y = 75; y <= 125; ++y) {
    EXPECT_EQ(s.Pixel(1, y), 15);
    EXPECT_EQ(s.Pixel(100, y), 15);
  }
  // Strip (100, 95)-(639, 105): outline, and black apart from the status line's text.
  for (int x = 100; x <= 639; ++x) {
    EXPECT_EQ(s.Pixel(x, 95), 15);
    EXPECT_EQ(s.Pixel(x, 105), 15);
    EXPECT_EQ(s.Pixel(x, 104), x == 100 || x == 639 ? 15 : 0);
  }
  for (int x = 544; x < 639; ++x) {  // right of column 68
    for (int y = 96; y <= 104; ++y) ASSERT_EQ(s.Pixel(x, y), 0) << x << ", " << y;
  }
  // Outside them the forest is untouched: column 0 of the gap and the view beside the box.
  MatchRig bare;
  bare.Open();
  for (int y = 0; y < Screen::kHeight; ++y) {
    EXPECT_EQ(s.Pixel(0, y), bare.screen().Pixel(0, y)) << y;
    if (y < 95 || y > 105) {
      EXPECT_EQ(s.Pixel(101, y), bare.screen().Pixel(101, y)) << y;
    }
  }
}

TEST(MapDotsTest, DotsInTheirColoursAndPingCleared) {
  MatchRig rig;
  rig.Open();
  rig.match.DrawStatus();
  rig.player(1).ping = 1;
  const std::uint32_t seed = rig.console.random().seed();
  rig.match.DrawMapDots();
  EXPECT_EQ(rig.screen().Pixel(50, 80), 12);
  EXPECT_EQ(rig.screen().Pixel(50, 120), 13);
  EXPECT_EQ(rig.player(1).ping, 0);
  // Two rolls were made: the generator moved, even under a frozen clock.
  EXPECT_NE(rig.console.random().seed(), seed);

  // Both in one cell: player 2's colour, drawn second.
  rig.player(2).mapY = 80;
  rig.match.DrawMapDots();
  EXPECT_EQ(rig.screen().Pixel(50, 80), 13);
}

TEST(MapDotsTest, NoVisibilityMeansNoRollNoDotAndPingKept) {
  MatchRig rig;
  rig.Open();
  rig.match.DrawStatus();
  for (PlayerState& p : rig.state().players) {
    p.visibility = 0;
    p.ping = 1;
  }
  const std::uint32_t seed = rig.console.random().seed();
  rig.match.DrawMapDots();
  EXPECT_EQ(rig.screen().Pixel(50, 80), 0);
  EXPECT_EQ(rig.screen().Pixel(50, 120), 0);
  EXPECT_EQ(rig.player(1).ping, 1);
  EXPECT_EQ(rig.player(2).ping, 1);
  EXPECT_EQ(rig.console.random().seed(), seed);
}

TEST(MapDotsTest, PingShowsTheDotWhateverTheRoll) {
  MatchRig rig;
  rig.Open();
  rig.match.DrawStatus();
  rig.player(1).visibility = 30000;  // the roll is almost never 1
  rig.player(1).ping = 1;
  rig.match.DrawMapDots();
  EXPECT_EQ(rig.screen().Pixel(50, 80), 12);
  EXPECT_EQ(rig.player(1).ping, 0);
}

TEST(CrosshairTest, DrawnWhiteThenLeftAsAGreenRing) {
  MatchRig rig;
  rig.Open();
  rig.player(1).aimX = 470;
  rig.player(1).aimY = 25;
  rig.player(2).aimX = 170;
  rig.player(2).aimY = 150;
  const std::vector<std::uint8_t> forest = Pixels(rig.screen());
  // The ring's shape, drawn alone on a blank screen.
  Screen shape;
  DrawCircle(shape, 470, 25, 10, 15);
  DrawCircle(shape, 170, 150, 10, 15);

  rig.match.DrawCrosshairs();
  auto expectRings = [&](std::uint8_t ring, bool dotsBlanked) {
    for (int y = 0; y < Screen::kHeight; ++y) {
      for (int x = 0; x < Screen::kWidth; ++x) {
        std::uint8_t want =
            shape.Pixel(x, y) != 0 ? ring : forest[static_cast<std::size_t>(y * 640 + x)];
        if (dotsBlanked && x == 50 && (y == 80 || y == 120)) want = 0;
        ASSERT_EQ(rig.screen().Pixel(x, y), want) << x << ", " << y;
      }
    }
  };
  expectRings(15, false);
  rig.match.EraseMarks();
  expectRings(2, true);  // the scenery under the ring is not put back
}

TEST(CrosshairTest, EraseMarksBlanksTheDots) {
  MatchRig rig;
  rig.Open();
  rig.player(1).mapX = 1;  // on the box's left edge
  rig.match.DrawStatus();
  rig.match.DrawMapDots();
  EXPECT_EQ(rig.screen().Pixel(1, 80), 12);
  rig.match.EraseMarks();
  EXPECT_EQ(rig.screen().Pixel(1, 80), 0);
  EXPECT_EQ(rig.screen().Pixel(50, 120), 0);
  rig.match.DrawStatus();  // the next frame's box puts the edge back
  EXPECT_EQ(rig.screen().Pixel(1, 80), 15);
}

TEST(ConfrontLineTest, ShowsTheFlagInWhiteAtTheTopLeft) {
  for (int confront : {0, 1}) {
    MatchRig rig;
    rig.Open();
    rig.state().confront = static_cast<std::int16_t>(confront);
    rig.console.SetColours(4, 0);
    rig.match.DrawConfrontLine();
    const std::string text = "Confront: " + std::to_string(confront) + " ";
    EXPECT_EQ(rig.screen().TextRow(1), "Confront: " + std::to_string(confront));
    for (int col = 1; col <= 12; ++col) {
      EXPECT_TRUE(CellShows(rig.screen(), 1, col, text[static_cast<std::size_t>(col - 1)], 15));
    }
    // Cell 13 on is still the forest.
    MatchRig bare;
    bare.Open();
    for (int y = 0; y < 8; ++y) EXPECT_EQ(rig.screen().Pixel(96, y), bare.screen().Pixel(96, y));
  }
}

TEST(ConfrontLineTest, LeavesTheBackgroundAlone) {
  MatchRig rig;
  rig.Open();
  rig.console.SetColours(7, 4);
  rig.match.DrawConfrontLine();
  EXPECT_EQ(rig.screen().background(), 4);
  EXPECT_EQ(rig.screen().textColour(), 15);
}

}  // namespace
}  // namespace fd::test
