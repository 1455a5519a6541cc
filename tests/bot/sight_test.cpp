// Reading pictures: each scene is drawn with the console's services and read back; the
// reading must give the dots, arrows, numbers, crosshairs and figures the scene shows.
#include "bot/sight.h"

#include <gtest/gtest.h>

#include <string>

#include "bot/scene.h"

namespace fd::test {
namespace {

std::string Describe(const PlayerSight& p) {
  std::string out = p.dotSeen ? "dot " + std::to_string(p.mapX) + "," + std::to_string(p.mapY)
                              : std::string("no dot");
  out += " facing " + std::to_string(p.facing);
  out += p.statusRead ? " health " + std::to_string(p.health) + " ammo " + std::to_string(p.ammo)
                      : std::string(" no status");
  out += p.crosshairSeen ? " aim " + std::to_string(p.aimX) + "," + std::to_string(p.aimY)
                         : std::string(" no aim");
  const char* figures[] = {"none", "near", "far"};
  out += std::string(" figure ") + figures[static_cast<int>(p.figure)];
  return out;
}

struct SightCase {
  const char* name;
  Scene scene;
  const char* p1;
  const char* p2;
};

Scene Start() {
  return Scene{};
}

Scene Wounded() {
  Scene s;
  s.close = true;
  s.p1 = {47, 101, true, 3, 9, 2, 370, 55, Figure::kNone};
  s.p2 = {51, 100, true, 4, -4, 0, 170, 190, Figure::kNone};
  return s;
}

Scene SameCell() {
  // One cell, so only player 2's dot shows; crosshairs stand on the figures' bodies.
  Scene s;
  s.close = true;
  s.p1 = {62, 90, false, 2, 100, 7, 370, 45, Figure::kNear};
  s.p2 = {62, 90, true, 4, 31, 5, 320, 150, Figure::kNear};
  return s;
}

Scene FarAndHidden() {
  // Player 1's dot lies under player 1's own ring where it crosses the map box.
  Scene s;
  s.p1 = {10, 85, true, 3, 100, 7, 20, 85, Figure::kNone};
  s.p2 = {99, 124, true, 1, 100, 1, 620, 110, Figure::kFar};
  return s;
}

TEST(SightTest, ReadsWhatTheSceneShows) {
  const SightCase cases[] = {
      {"start", Start(), "dot 50,80 facing 1 health 100 ammo 7 aim 320,35 figure none",
       "dot 50,120 facing 1 health 100 ammo 7 aim 320,160 figure none"},
      {"wounded and close", Wounded(), "dot 47,101 facing 3 health 9 ammo 2 aim 370,55 figure none",
       "dot 51,100 facing 4 health -4 ammo 0 aim 170,190 figure none"},
      {"same cell", SameCell(), "no dot facing 2 health 100 ammo 7 aim 370,45 figure near",
       "dot 62,90 facing 4 health 31 ammo 5 aim 320,150 figure near"},
      {"far figure, dot under a ring", FarAndHidden(),
       "no dot facing 3 health 100 ammo 7 aim 20,85 figure none",
       "dot 99,124 facing 1 health 100 ammo 1 aim 620,110 figure far"},
  };
  for (const SightCase& c : cases) {
    const std::vector<std::uint8_t> pixels = Draw(c.scene);
    const Sight sight = ReadSight(pixels.data(), ScreenKind::kGraphics);
    EXPECT_TRUE(sight.match) << c.name;
    EXPECT_EQ(Describe(sight.player(1)), c.p1) << c.name;
    EXPECT_EQ(Describe(sight.player(2)), c.p2) << c.name;
  }
}

TEST(SightTest, NoMatchOffTheMatchPicture) {
  // The briefing's text screen, and the end screen: a cleared graphics screen with two lines.
  Screen end;
  end.SetGraphicsScreen();
  end.ClearScreen();
  end.SetColours(15, 4);
  end.PrintText("Player on top DIES!", EndLine::kYes);
  end.PrintText("Player on bottom WINS!", EndLine::kYes);
  const std::vector<std::uint8_t> pixels = Draw(Start());
  EXPECT_FALSE(ReadSight(pixels.data(), ScreenKind::kText).match);
  EXPECT_FALSE(ReadSight(end.picture().pixels, ScreenKind::kGraphics).match);
}

}  // namespace
}  // namespace fd::test
