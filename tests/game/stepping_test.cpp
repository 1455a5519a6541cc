// Map stepping: the edges that step each player, the recentred crosshair, which views are
// redrawn and in what order, one cell per frame, and the clamp at the map's edges.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gameplay_rig.h"

namespace fd::test {
namespace {

// The screen a fresh rig shows after marking the views and redrawing these views in this
// order. Each redraw draws 90 random numbers from the same start, so the order shows in
// every tree.
std::vector<std::uint8_t> ScreenAfterRedraws(const std::vector<View>& views) {
  MatchRig ref;
  ref.console.SetGraphicsScreen();
  MarkViews(ref);
  for (View v : views) ref.match.DrawForestView(v);
  return Pixels(ref.screen());
}

struct EdgeCase {
  const char* name;
  int player;
  int aimX, aimY;  // pixels, on the edge
  int dx, dy;
  View first, second;  // the redraws while the players confront each other
};

// The eight tests with the crosshair exactly on each edge.
const EdgeCase kEdges[] = {
    {"p1 left", 1, 0, 35, -1, 0, View::kTop, View::kBottom},
    {"p1 right", 1, 640, 35, 1, 0, View::kTop, View::kBottom},
    {"p2 left", 2, 0, 160, -1, 0, View::kTop, View::kBottom},
    {"p2 right", 2, 640, 160, 1, 0, View::kTop, View::kBottom},
    {"p1 up", 1, 320, 0, 0, -1, View::kBottom, View::kTop},
    {"p1 down", 1, 320, 95, 0, 1, View::kBottom, View::kTop},
    {"p2 up", 2, 320, 105, 0, -1, View::kTop, View::kBottom},
    {"p2 down", 2, 320, 200, 0, 1, View::kTop, View::kBottom},
};

TEST(StepAcrossEdgesTest, EachEdgeStepsOnceAndRedrawsInItsOrder) {
  for (const EdgeCase& c : kEdges) {
    for (int confront : {0, 1}) {
      SCOPED_TRACE(std::string(c.name) + ", confront " + std::to_string(confront));
      MatchRig rig;
      rig.console.SetGraphicsScreen();
      MarkViews(rig);
      rig.state().confront = static_cast<std::int16_t>(confront);
      PlayerState& p = rig.player(c.player);
      const PlayerState otherBefore = rig.player(3 - c.player);
      p.aimX = static_cast<std::int16_t>(c.aimX);
      p.aimY = static_cast<std::int16_t>(c.aimY);

      rig.match.StepAcrossEdges();

      EXPECT_EQ(p.mapX, 50 + c.dx);
      EXPECT_EQ(p.mapY, (c.player == 1 ? 80 : 120) + c.dy);
      EXPECT_EQ(p.aimX, 320);
      EXPECT_EQ(p.aimY, c.player == 1 ? 35 : 160);
      EXPECT_EQ(Describe(rig.player(3 - c.player)), Describe(otherBefore));
      EXPECT_EQ(rig.state().confront, 0);
      const View own = c.player == 1 ? View::kTop : View::kBottom;
      const std::vector<View> redraws =
          confront == 1 ? std::vector<View>{c.first, c.second} : std::vector<View>{own};
      EXPECT_TRUE(Pixels(rig.screen()) == ScreenAfterRedraws(redraws));
    }
  }
  // The comparison tells the orders apart.
  EXPECT_FALSE(ScreenAfterRedraws({View::kTop, View::kBottom}) ==
               ScreenAfterRedraws({View::kBottom, View::kTop}));
}

TEST(StepAcrossEdgesTest, OneStepShortOfEachEdgeDoesNothing) {
  struct Aim {
    int player, aimX, aimY;
  };
  const Aim inside[] = {{1, 1, 35},  {1, 639, 35},  {1, 320, 1},   {1, 320, 94},
                        {2, 1, 160}, {2, 639, 160}, {2, 320, 106}, {2, 320, 199}};
  for (const Aim& a : inside) {
    SCOPED_TRACE("player " + std::to_string(a.player) + " at " + std::to_string(a.aimX) + "," +
                 std::to_string(a.aimY));
    MatchRig rig;
    rig.console.SetGraphicsScreen();
    MarkViews(rig);
    rig.state().confront = 1;
    rig.player(a.player).aimX = static_cast<std::int16_t>(a.aimX);
    rig.player(a.player).aimY = static_cast<std::int16_t>(a.aimY);
    const MatchState before = rig.state();
    rig.match.StepAcrossEdges();
    for (int n = 1; n <= 2; ++n) {
      EXPECT_EQ(Describe(rig.player(n)), Describe(before.player(n)));
    }
    EXPECT_EQ(rig.state().confront, 1);
    EXPECT_TRUE(Untouched(rig.screen(), View::kTop));
    EXPECT_TRUE(Untouched(rig.screen(), View::kBottom));
  }
}

TEST(StepAcrossEdgesTest, APlayerMovesAtMostOneCellPerFrame) {
  MatchRig rig;
  rig.console.SetGraphicsScreen();
  // Past two edges at once: the left test comes first, recentres, and the up test then
  // sees the centre.
  rig.player(1).aimX = -10;
  rig.player(1).aimY = -10;
  rig.player(2).aimX = 650;
  rig.player(2).aimY = 250;
  rig.match.StepAcrossEdges();
  EXPECT_EQ(rig.player(1).mapX, 49);
  EXPECT_EQ(rig.player(1).mapY, 80);
  EXPECT_EQ(rig.player(2).mapX, 51);
  EXPECT_EQ(rig.player(2).mapY, 120);
}

TEST(StepAcrossEdgesTest, BothPlayersSteppingRedrawTheOtherViewOnlyOnce) {
  MatchRig rig;
  rig.console.SetGraphicsScreen();
  MarkViews(rig);
  rig.state().confront = 1;
  rig.player(1).aimX = 0;    // test 1: own (top), other (bottom), confront cleared
  rig.player(2).aimY = 105;  // test 7: confront is 0 now, so only its own (bottom)
  rig.match.StepAcrossEdges();
  EXPECT_EQ(rig.player(1).mapX, 49);
  EXPECT_EQ(rig.player(2).mapY, 119);
  EXPECT_EQ(rig.state().confront, 0);
  EXPECT_TRUE(Pixels(rig.screen()) ==
              ScreenAfterRedraws({View::kTop, View::kBottom, View::kBottom}));
}

TEST(StepAcrossEdgesTest, AStepOffTheMapRedrawsButTheClampKeepsThePlayerOnIt) {
  struct Case {
    const char* name;
    int player;
    int mapX, mapY;  // at the map's edge
    int aimX, aimY;  // past the view's edge that way
  };
  const Case cases[] = {
      {"p1 left edge", 1, 1, 80, -10, 35},   {"p1 right edge", 1, 99, 80, 650, 35},
      {"p1 top edge", 1, 50, 76, 320, -10},  {"p1 bottom edge", 1, 50, 124, 320, 210},
      {"p2 left edge", 2, 1, 120, -10, 160}, {"p2 right edge", 2, 99, 120, 650, 160},
      {"p2 top edge", 2, 50, 76, 320, -10},  {"p2 bottom edge", 2, 50, 124, 320, 250},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MatchRig rig;
    rig.console.SetGraphicsScreen();
    MarkViews(rig);
    PlayerState& p = rig.player(c.player);
    p.mapX = static_cast<std::int16_t>(c.mapX);
    p.mapY = static_cast<std::int16_t>(c.mapY);
    p.aimX = static_cast<std::int16_t>(c.aimX);
    p.aimY = static_cast<std::int16_t>(c.aimY);
    rig.match.StepAcrossEdges();
    EXPECT_EQ(p.mapX, c.mapX);
    EXPECT_EQ(p.mapY, c.mapY);
    EXPECT_EQ(p.aimX, 320);
    EXPECT_EQ(p.aimY, c.player == 1 ? 35 : 160);
    const View own = c.player == 1 ? View::kTop : View::kBottom;
    EXPECT_TRUE(Redrawn(rig.screen(), own));  // new scenery, same cell
    EXPECT_TRUE(Untouched(rig.screen(), c.player == 1 ? View::kBottom : View::kTop));
  }
}

TEST(StepAcrossEdgesTest, TheClampHoldsBothPlayersWithoutAStep) {
  MatchRig rig;
  rig.player(1).mapX = 0;
  rig.player(1).mapY = 200;
  rig.player(2).mapX = 100;
  rig.player(2).mapY = 75;
  rig.match.StepAcrossEdges();
  EXPECT_EQ(rig.player(1).mapX, 1);
  EXPECT_EQ(rig.player(1).mapY, 124);
  EXPECT_EQ(rig.player(2).mapX, 99);
  EXPECT_EQ(rig.player(2).mapY, 76);
}

}  // namespace
}  // namespace fd::test
