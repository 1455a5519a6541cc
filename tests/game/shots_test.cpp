// Shots and hits: the hit zones by view and figure kind with their inclusive bounds, the
// damage roll and the hit rule, ammunition, the tone and the cooldown, and that a player's
// shots stop hitting once the opponent's figure has left that player's view.
#include <gtest/gtest.h>

#include <string>

#include "console/tone.h"
#include "gameplay_rig.h"

namespace fd::test {
namespace {

const ToneRecord kShotTone{50, kTickMicros};

// The damage roll the next draw gives a fresh rig: near 5..14, far 1..5.
int NextRoll(int targetKind) {
  MatchRig probe;
  return targetKind == 1 ? probe.console.RandomDraw(10) + 4 : probe.console.RandomDraw(5);
}

struct ZoneCase {
  int shooter, targetKind, aimX, aimY;
  bool hit;
};

const ZoneCase kZoneCases[] = {
    // Player 1, near figure: x 300..400, y 15..94.
    {1, 1, 300, 15, true},
    {1, 1, 400, 94, true},
    {1, 1, 320, 35, true},
    {1, 1, 299, 50, false},
    {1, 1, 350, 14, false},
    {1, 1, 401, 50, false},
    {1, 1, 350, 95, false},
    // Player 1, far figure: x 300..350, y 15..60.
    {1, 2, 300, 15, true},
    {1, 2, 350, 60, true},
    {1, 2, 320, 35, true},
    {1, 2, 299, 30, false},
    {1, 2, 351, 30, false},
    {1, 2, 320, 14, false},
    {1, 2, 320, 61, false},
    // Player 2, near figure: x 300..400, y 81..200.
    {2, 1, 300, 81, true},
    {2, 1, 400, 200, true},
    {2, 1, 320, 160, true},
    {2, 1, 299, 160, false},
    {2, 1, 401, 160, false},
    {2, 1, 320, 80, false},
    {2, 1, 320, 201, false},
    // Player 2, far figure: x 300..350, y 105..150; the centre (320, 160) lies below it.
    {2, 2, 300, 105, true},
    {2, 2, 350, 150, true},
    {2, 2, 320, 150, true},
    {2, 2, 320, 160, false},
    {2, 2, 320, 104, false},
    {2, 2, 320, 151, false},
    {2, 2, 299, 120, false},
    {2, 2, 351, 120, false},
    // No figure seen yet: nothing hits, not even dead centre.
    {1, 0, 320, 35, false},
    {2, 0, 320, 160, false},
    {1, 0, 350, 30, false},
};

TEST(FireShotTest, HitsOnlyInsideTheZoneOfTheFigureKindLastSeen) {
  for (const ZoneCase& c : kZoneCases) {
    SCOPED_TRACE("player " + std::to_string(c.shooter) + " kind " + std::to_string(c.targetKind) +
                 " at " + std::to_string(c.aimX) + "," + std::to_string(c.aimY));
    MatchRig rig;
    PlayerState& shooter = rig.player(c.shooter);
    shooter.targetKind = static_cast<std::int16_t>(c.targetKind);
    shooter.aimX = static_cast<std::int16_t>(c.aimX);
    shooter.aimY = static_cast<std::int16_t>(c.aimY);
    const int opponent = 3 - c.shooter;
    PlayerState want = rig.player(opponent);
    if (c.hit) want.health = static_cast<std::int16_t>(100 - NextRoll(c.targetKind));

    rig.match.FireShot(c.shooter);

    EXPECT_EQ(Describe(rig.player(opponent)), Describe(want));  // only health changes
    EXPECT_EQ(shooter.ammo, 6);
    EXPECT_EQ(shooter.cooldown, 2);
    EXPECT_EQ(shooter.health, 100);
    ASSERT_EQ(rig.platform.tones().size(), 1U);  // hit or miss alike
    EXPECT_EQ(rig.platform.tones()[0], kShotTone);
  }
}

// The hit rule: health goes down by damage roll x power / 5, in whole numbers.
TEST(FireShotTest, TheDamageRollIsScaledByTheShootersPower) {
  for (int kind : {1, 2}) {
    for (int power : {1, 3, 5, 7, 13, 40}) {
      SCOPED_TRACE("kind " + std::to_string(kind) + " power " + std::to_string(power));
      MatchRig rig;
      rig.player(2).targetKind = static_cast<std::int16_t>(kind);
      rig.player(2).aimY = kind == 1 ? 160 : 150;
      rig.player(2).power = static_cast<std::int16_t>(power);
      const int roll = NextRoll(kind);
      ASSERT_GE(roll, kind == 1 ? 5 : 1);
      ASSERT_LE(roll, kind == 1 ? 14 : 5);
      rig.match.FireShot(2);
      EXPECT_EQ(rig.player(1).health, 100 - roll * power / 5);
    }
  }
}

TEST(FireShotTest, EachShotSpendsACartridgeAndAnEmptyGunDoesNothing) {
  MatchRig rig;
  PlayerState& p1 = rig.player(1);
  p1.targetKind = 1;  // aim at (320, 35): in the zone
  int health = 100;
  for (int shot = 1; shot <= 7; ++shot) {
    p1.cooldown = 0;
    rig.match.FireShot(1);
    EXPECT_EQ(p1.ammo, 7 - shot);
    EXPECT_LE(rig.player(2).health, health - 5);
    EXPECT_GE(rig.player(2).health, health - 14);
    health = rig.player(2).health;
  }
  // Empty: no cartridge, no hit, no tone, no cooldown.
  p1.cooldown = 0;
  rig.match.FireShot(1);
  EXPECT_EQ(p1.ammo, 0);
  EXPECT_EQ(p1.cooldown, 0);
  EXPECT_EQ(rig.player(2).health, health);
  EXPECT_EQ(rig.platform.tones().size(), 7U);
  // Below zero counts as empty too.
  p1.ammo = -1;
  rig.match.FireShot(1);
  EXPECT_EQ(p1.ammo, -1);
  EXPECT_EQ(rig.platform.tones().size(), 7U);
}

// Whole frames: a shot in frame F ignores the shooter's keys in F+1 and takes them again in
// F+2; the opponent's keys are untouched.
TEST(FireShotTest, TheShootersCooldownSkipsOneFrame) {
  MatchRig rig;
  rig.Open();
  rig.platform.AddKeys(ParseKeyScript(R"(["`", "`", "/", "`"])"));
  rig.match.RunFrame();  // F: player 1 fires
  EXPECT_EQ(rig.player(1).ammo, 6);
  EXPECT_EQ(rig.player(1).cooldown, 1);
  EXPECT_EQ(rig.player(2).cooldown, 0);
  rig.match.RunFrame();  // F+1: dropped
  EXPECT_EQ(rig.player(1).ammo, 6);
  EXPECT_EQ(rig.player(1).cooldown, 0);
  rig.match.RunFrame();  // F+2: player 2 fires; player 1 could act again
  EXPECT_EQ(rig.player(2).ammo, 6);
  EXPECT_EQ(rig.player(2).cooldown, 1);
  EXPECT_EQ(rig.player(1).cooldown, 0);
  rig.match.RunFrame();  // F+3: player 1 fires while player 2 cools down
  EXPECT_EQ(rig.player(1).ammo, 5);
  EXPECT_EQ(rig.platform.tones().size(), 3U);
  // Nobody was in sight: no shot hit.
  EXPECT_EQ(rig.player(1).health, 100);
  EXPECT_EQ(rig.player(2).health, 100);
}

// A player whose view has been redrawn no longer has the opponent's figure in it, so a
// shot at where it stood misses; while the players stay in sight the next frame draws the
// figure again and shots hit as before.
TEST(FireShotTest, ShotsStopHittingOnceTheOpponentHasSteppedOutOfSight) {
  MatchRig rig;
  rig.Open();
  rig.player(1).mapY = 120;  // the same cell as player 2, both facing up
  rig.platform.AddKeys(ParseKeyScript(R"(["`"])"));
  rig.match.RunFrame();
  EXPECT_EQ(rig.player(1).targetKind, 1);
  const int afterHit = rig.player(2).health;
  EXPECT_LE(afterHit, 100 - 5);
  EXPECT_GE(afterHit, 100 - 14);

  // Player 2 steps one row down in travel mode; player 1, facing up, no longer sees them.
  rig.platform.AddKeys(ParseKeyScript(R"(["7", "2", "`"])"));
  rig.match.RunFrame();
  rig.match.RunFrame();
  EXPECT_EQ(rig.player(2).mapY, 121);
  EXPECT_EQ(rig.player(1).targetKind, 0);
  rig.match.RunFrame();                    // player 1 fires dead centre
  EXPECT_EQ(rig.player(2).targetKind, 2);  // player 2, facing up, sees player 1 far off
  EXPECT_EQ(rig.player(1).targetKind, 0);
  EXPECT_EQ(rig.player(1).aimX, 320);
  EXPECT_EQ(rig.player(1).aimY, 35);
  EXPECT_EQ(rig.player(1).ammo, 5);
  EXPECT_EQ(rig.player(2).health, afterHit);  // missed
  ASSERT_EQ(rig.platform.tones().size(), 2U);
  EXPECT_EQ(rig.platform.tones()[1], kShotTone);
}

TEST(FireShotTest, RedrawingOnesOwnViewInSightStillHitsNextFrame) {
  MatchRig rig;
  rig.Open();
  rig.player(2).mapY = 80;  // the same cell as player 1
  // Player 1 pings (redrawing the top view), then fires in the next frame.
  rig.platform.AddKeys(ParseKeyScript(R"(["w"])"));
  rig.match.RunFrame();
  EXPECT_EQ(rig.player(1).targetKind, 0);  // the figure went with the old scenery
  rig.platform.AddKeys(ParseKeyScript(R"(["`"])"));
  rig.match.RunFrame();
  EXPECT_EQ(rig.player(1).targetKind, 1);  // drawn again before the key
  EXPECT_LE(rig.player(2).health, 100 - 5);
  EXPECT_GE(rig.player(2).health, 100 - 14);
}

}  // namespace
}  // namespace fd::test
