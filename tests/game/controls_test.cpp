// The players' keys: what each key does for each player in aim and travel mode, the keys
// that do nothing, the crosshair's way to each edge of the view and the step it causes,
// the reload's lock and the turn's wrap-around.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "console/tone.h"
#include "gameplay_rig.h"

namespace fd::test {
namespace {

using Change = std::function<void(MatchState&)>;

void Nothing(MatchState& /*s*/) {}

struct KeyCase {
  std::string name;
  std::string key;
  Change setup;   // applied before the key, to the game and to the expectation
  Change expect;  // what the key changes
  bool redrawsTop = false;
  bool redrawsBottom = false;
  int tones = 0;
};

std::vector<KeyCase> KeyCases() {
  auto p1 = [](auto f) { return [f](MatchState& s) { f(s.player(1)); }; };
  auto p2 = [](auto f) { return [f](MatchState& s) { f(s.player(2)); }; };
  const Change travel1 = p1([](PlayerState& p) { p.travelMode = 1; });
  const Change travel2 = p2([](PlayerState& p) { p.travelMode = 1; });
  const Change bothTravel = [](MatchState& s) {
    s.player(1).travelMode = 1;
    s.player(2).travelMode = 1;
  };
  const Change lowAmmo = [](MatchState& s) {
    s.player(1).ammo = 2;
    s.player(2).ammo = 2;
  };
  const Change emptyGuns = [](MatchState& s) {
    s.player(1).ammo = 0;
    s.player(2).ammo = 0;
  };
  using K = std::string;
  return {
      // Player 1, aim mode; upper case (Shift or Caps Lock) acts the same.
      {"p1 left", "z", Nothing, p1([](PlayerState& p) { p.aimX = 270; })},
      {"p1 left, Caps Lock", "Z", Nothing, p1([](PlayerState& p) { p.aimX = 270; })},
      {"p1 right", "c", Nothing, p1([](PlayerState& p) { p.aimX = 370; })},
      {"p1 right, Caps Lock", "C", Nothing, p1([](PlayerState& p) { p.aimX = 370; })},
      {"p1 up", "s", Nothing, p1([](PlayerState& p) { p.aimY = 25; })},
      {"p1 up, Caps Lock", "S", Nothing, p1([](PlayerState& p) { p.aimY = 25; })},
      {"p1 down", "x", Nothing, p1([](PlayerState& p) { p.aimY = 45; })},
      {"p1 down, Caps Lock", "X", Nothing, p1([](PlayerState& p) { p.aimY = 45; })},
      // Player 1, travel mode: the crosshair is thrown past the view's edge. Player 2's
      // travel mode makes no difference to player 1's keys.
      {"p1 travel left", "z", bothTravel, p1([](PlayerState& p) { p.aimX = -10; })},
      {"p1 travel right", "C", travel1, p1([](PlayerState& p) { p.aimX = 650; })},
      {"p1 travel up", "s", travel1, p1([](PlayerState& p) { p.aimY = -10; })},
      {"p1 travel down", "X", travel1, p1([](PlayerState& p) { p.aimY = 210; })},
      // Toggle, reload (with a full magazine too), turn, ping, fire.
      {"p1 toggle on", "q", Nothing, p1([](PlayerState& p) { p.travelMode = 1; })},
      {"p1 toggle off", "Q", travel1, p1([](PlayerState& p) { p.travelMode = 0; })},
      {"p1 reload", "r", lowAmmo, p1([](PlayerState& p) {
         p.ammo = 7;
         p.cooldown = 20;
       })},
      {"p1 reload, full magazine", "R", Nothing, p1([](PlayerState& p) { p.cooldown = 20; })},
      {"p1 turn", "a", Nothing, p1([](PlayerState& p) { p.facing = 2; }), true, false},
      {"p1 turn, Caps Lock", "A", Nothing, p1([](PlayerState& p) { p.facing = 2; }), true},
      {"p1 ping", "w", Nothing, p1([](PlayerState& p) { p.ping = 1; }), true, false},
      {"p1 ping, Caps Lock", "W", Nothing, p1([](PlayerState& p) { p.ping = 1; }), true},
      {"p1 fire", "`", Nothing, p1([](PlayerState& p) {
         p.ammo = 6;
         p.cooldown = 2;
       }),
       false, false, 1},

      // Player 2, aim mode. The main keyboard's digits and operators give the same
      // characters as the keypad's, so these stand for both.
      {"p2 left", "4", Nothing, p2([](PlayerState& p) { p.aimX = 270; })},
      {"p2 right", "6", Nothing, p2([](PlayerState& p) { p.aimX = 370; })},
      {"p2 up", "8", Nothing, p2([](PlayerState& p) { p.aimY = 150; })},
      {"p2 down", "2", Nothing, p2([](PlayerState& p) { p.aimY = 170; })},
      {"p2 travel left", "4", bothTravel, p2([](PlayerState& p) { p.aimX = -10; })},
      {"p2 travel right", "6", travel2, p2([](PlayerState& p) { p.aimX = 650; })},
      {"p2 travel up", "8", travel2, p2([](PlayerState& p) { p.aimY = -10; })},
      {"p2 travel down", "2", travel2, p2([](PlayerState& p) { p.aimY = 250; })},
      {"p2 toggle on", "7", Nothing, p2([](PlayerState& p) { p.travelMode = 1; })},
      {"p2 toggle off", "7", travel2, p2([](PlayerState& p) { p.travelMode = 0; })},
      {"p2 reload", "-", lowAmmo, p2([](PlayerState& p) {
         p.ammo = 7;
         p.cooldown = 20;
       })},
      {"p2 turn", "9", Nothing, p2([](PlayerState& p) { p.facing = 2; }), false, true},
      {"p2 ping", "*", Nothing, p2([](PlayerState& p) { p.ping = 1; }), false, true},
      {"p2 fire", "/", Nothing, p2([](PlayerState& p) {
         p.ammo = 6;
         p.cooldown = 2;
       }),
       false, false, 1},
      // A fire key with an empty gun does nothing at all.
      {"p1 fire, empty", "`", emptyGuns, Nothing},
      {"p2 fire, empty", "/", emptyGuns, Nothing},

      // Keys that match nothing. "~" is Shift and the backquote key; "@" would become "`"
      // if more than A..Z were lower-cased.
      {"no key", "", Nothing, Nothing},
      {"shifted backquote", "~", Nothing, Nothing},
      {"at sign", "@", Nothing, Nothing},
      {"other letter", "e", Nothing, Nothing},
      {"other digit", "5", Nothing, Nothing},
      {"plus", "+", Nothing, Nothing},
      {"Ctrl-C", "\x03", Nothing, Nothing},
      {"Enter", "\r", Nothing, Nothing},
      // Extended keys, two characters: arrows, the keypad with Num Lock off, a function
      // key, and scan codes that equal a key's character.
      {"left arrow / keypad 4 without Num Lock", K("\0K", 2), Nothing, Nothing},
      {"up arrow / keypad 8 without Num Lock", K("\0H", 2), Nothing, Nothing},
      {"keypad 9 without Num Lock", K("\0I", 2), Nothing, Nothing},
      {"F1", K("\0;", 2), Nothing, Nothing},
      {"scan code 'z'", K("\0z", 2), Nothing, Nothing},
      {"scan code '4'",
       K("\0"
         "4",
         2),
       Nothing, Nothing},
      {"scan code '`'", K("\0`", 2), Nothing, Nothing},
      {"scan code '/'", K("\0/", 2), Nothing, Nothing},
  };
}

TEST(PlayerKeysTest, EachKeyDoesItsOneThingForItsOwnPlayer) {
  for (const KeyCase& c : KeyCases()) {
    SCOPED_TRACE(c.name);
    MatchRig rig;
    rig.console.SetGraphicsScreen();
    MarkViews(rig);
    c.setup(rig.state());
    MatchState want = rig.state();
    c.expect(want);

    Press(rig, c.key);

    for (int n = 1; n <= 2; ++n) {
      EXPECT_EQ(Describe(rig.player(n)), Describe(want.player(n))) << "player " << n;
    }
    EXPECT_EQ(rig.state().confront, 0);
    EXPECT_TRUE(c.redrawsTop ? Redrawn(rig.screen(), View::kTop)
                             : Untouched(rig.screen(), View::kTop));
    EXPECT_TRUE(c.redrawsBottom ? Redrawn(rig.screen(), View::kBottom)
                                : Untouched(rig.screen(), View::kBottom));
    ASSERT_EQ(rig.platform.tones().size(), static_cast<std::size_t>(c.tones));
    for (const ToneRecord& t : rig.platform.tones()) {
      EXPECT_EQ(t, (ToneRecord{50, kTickMicros}));
    }
  }
}

// Aim-mode presses from the centre until the player steps; each press is a frame's key
// handling and edge stepping.
TEST(PlayerKeysTest, AimModePressesReachEachEdgeAndStep) {
  struct Case {
    int player;
    std::string key;
    int pressesToStep;
    int aimBeforeStep;  // the moved coordinate after the last press that did not step
    int dx, dy;         // the step on the map
  };
  const Case cases[] = {
      {1, "s", 4, 5, 0, -1},  {1, "x", 6, 85, 0, 1},   {1, "z", 7, 20, -1, 0},
      {1, "c", 7, 620, 1, 0}, {2, "8", 6, 110, 0, -1}, {2, "2", 4, 190, 0, 1},
      {2, "4", 7, 20, -1, 0}, {2, "6", 7, 620, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("player " + std::to_string(c.player) + " key " + c.key);
    MatchRig rig;
    rig.console.SetGraphicsScreen();
    const PlayerState start = rig.player(c.player);
    const int other = 3 - c.player;
    const PlayerState otherStart = rig.player(other);
    const bool horizontal = c.dx != 0;
    for (int press = 1; press < c.pressesToStep; ++press) {
      Press(rig, c.key);
      rig.match.StepAcrossEdges();
      ASSERT_EQ(rig.player(c.player).mapX, start.mapX) << "press " << press;
      ASSERT_EQ(rig.player(c.player).mapY, start.mapY) << "press " << press;
    }
    const PlayerState& p = rig.player(c.player);
    EXPECT_EQ(horizontal ? p.aimX : p.aimY, c.aimBeforeStep);

    MarkViews(rig);
    Press(rig, c.key);
    rig.match.StepAcrossEdges();
    EXPECT_EQ(p.mapX, start.mapX + c.dx);
    EXPECT_EQ(p.mapY, start.mapY + c.dy);
    EXPECT_EQ(p.aimX, start.aimX);  // back at the centre of the view
    EXPECT_EQ(p.aimY, start.aimY);
    EXPECT_EQ(Describe(rig.player(other)), Describe(otherStart));
    const View own = c.player == 1 ? View::kTop : View::kBottom;
    const View notOwn = c.player == 1 ? View::kBottom : View::kTop;
    EXPECT_TRUE(Redrawn(rig.screen(), own));
    EXPECT_TRUE(Untouched(rig.screen(), notOwn));
  }
}

TEST(PlayerKeysTest, ToggleDoesNotMoveTheCrosshairAndTravelKeysStepOnce) {
  MatchRig rig;
  rig.console.SetGraphicsScreen();
  Press(rig, "7");
  rig.match.StepAcrossEdges();
  EXPECT_EQ(rig.player(2).aimX, 320);
  EXPECT_EQ(rig.player(2).aimY, 160);
  EXPECT_EQ(rig.player(2).mapY, 120);
  // In travel mode one press is one step, and the crosshair is back at the centre.
  for (int step = 1; step <= 3; ++step) {
    Press(rig, "2");
    EXPECT_EQ(rig.player(2).aimY, 250);
    rig.match.StepAcrossEdges();
    EXPECT_EQ(rig.player(2).mapY, 120 + step);
    EXPECT_EQ(rig.player(2).aimX, 320);
    EXPECT_EQ(rig.player(2).aimY, 160);
  }
}

TEST(PlayerKeysTest, ReloadLocksThePlayersKeysForNineteenFrames) {
  MatchRig rig;
  rig.Open();
  rig.player(1).ammo = 1;
  rig.platform.AddKeys(ParseKeyScript(R"(["r"])"));
  rig.match.RunFrame();
  EXPECT_EQ(rig.player(1).ammo, 7);
  EXPECT_EQ(rig.player(1).cooldown, 19);

  // Frames F+1 .. F+19 take player 1's keys and drop them; player 2 acts as ever.
  for (int frame = 1; frame <= 19; ++frame) {
    rig.platform.AddKeys(ParseKeyScript(frame == 10 ? R"(["4"])" : R"(["z"])"));
    rig.match.RunFrame();
    ASSERT_EQ(rig.player(1).aimX, 320) << "frame F+" << frame;
    ASSERT_EQ(rig.player(1).cooldown, 19 - frame);
  }
  EXPECT_EQ(rig.player(2).aimX, 270);

  rig.platform.AddKeys(ParseKeyScript(R"(["z"])"));
  rig.match.RunFrame();  // frame F+20
  EXPECT_EQ(rig.player(1).aimX, 270);
}

TEST(PlayerKeysTest, TurningGoesClockwiseAndWrapsFromLeftToUp) {
  MatchRig rig;
  rig.Open();
  const int expected[] = {2, 3, 4, 1, 2};
  for (int facing : expected) {
    MarkViews(rig);
    rig.platform.AddKeys(ParseKeyScript(R"(["a"])"));
    rig.match.RunFrame();
    EXPECT_EQ(rig.player(1).facing, facing);
    EXPECT_EQ(rig.player(2).facing, 1);
    EXPECT_EQ(MarkerPixels(rig.screen(), kTopBandTop, kTopBandBottom), 0);
  }
  // Inside the frame the turn from left makes 5; the frame's end puts it back to 1.
  rig.player(2).facing = 4;
  rig.state().key = "9";
  rig.match.HandlePlayerKeys(2);
  EXPECT_EQ(rig.player(2).facing, 5);
  rig.player(2).facing = 4;
  rig.platform.AddKeys(ParseKeyScript(R"(["9"])"));
  rig.match.RunFrame();
  EXPECT_EQ(rig.player(2).facing, 1);
}

}  // namespace
}  // namespace fd::test
