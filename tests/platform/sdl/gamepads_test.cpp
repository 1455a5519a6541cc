#include "platform/sdl/gamepads.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/game_keys.h"
#include "console/console.h"
#include "game/match.h"
#include "platform/sdl/sdl_platform.h"
#include "platform/sdl/sdl_test_support.h"

namespace fd::test {
namespace {

// Pads are SDL virtual joysticks of the game controller type with the standard layout:
// button n is SDL_CONTROLLER_BUTTON n, axis n is SDL_CONTROLLER_AXIS n. SDL gives such a
// joystick its controller mapping itself. `update`, if set, is called whenever SDL reads
// the pad's state, from inside the event pump.
class VirtualPad {
 public:
  explicit VirtualPad(void (*update)(void*) = nullptr, void* user = nullptr) {
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    desc.name = "virtual pad";
    desc.Update = update;
    desc.userdata = user;
    const int index = SDL_JoystickAttachVirtualEx(&desc);
    EXPECT_GE(index, 0) << SDL_GetError();
    EXPECT_EQ(SDL_IsGameController(index), SDL_TRUE);
    joystick_ = SDL_JoystickOpen(index);
    EXPECT_NE(joystick_, nullptr) << SDL_GetError();
    id_ = SDL_JoystickInstanceID(joystick_);
  }
  ~VirtualPad() { Unplug(); }
  VirtualPad(const VirtualPad&) = delete;
  VirtualPad& operator=(const VirtualPad&) = delete;

  void Set(SDL_GameControllerButton button, bool down) {
    SDL_JoystickSetVirtualButton(joystick_, button, down ? 1 : 0);
  }
  void Set(SDL_GameControllerAxis axis, Sint16 value) {
    SDL_JoystickSetVirtualAxis(joystick_, axis, value);
  }
  void Unplug() {
    if (joystick_ == nullptr) return;
    // Detaching goes by device index, which moves as pads come and go.
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
      if (SDL_JoystickGetDeviceInstanceID(i) == id_) {
        SDL_JoystickClose(joystick_);
        SDL_JoystickDetachVirtual(i);
        break;
      }
    }
    joystick_ = nullptr;
  }
  [[nodiscard]] SDL_JoystickID id() const { return id_; }

 private:
  SDL_Joystick* joystick_ = nullptr;
  SDL_JoystickID id_ = -1;
};

KeyPress Key(char c) {
  return KeyPress::Char(static_cast<std::uint8_t>(c));
}

// The pads on their own, fed SDL's events by hand at times the test chooses.
class GamepadsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UseDummyDrivers();
    ASSERT_EQ(SDL_Init(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
  }
  void TearDown() override {
    pads.CloseAll();
    SDL_Quit();
  }

  // Reads SDL's events into the pads as arriving at `now`; returns the keys they gave.
  std::vector<KeyPress> Pump(Micros now = 0) {
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) pads.HandleEvent(event, now);
    std::vector<KeyPress> given;
    given.swap(keys);
    return given;
  }
  std::vector<KeyPress> Repeat(Micros now) {
    pads.Repeat(now);
    std::vector<KeyPress> given;
    given.swap(keys);
    return given;
  }
  std::vector<KeyPress> Tap(VirtualPad& pad, SDL_GameControllerButton button, Micros now = 0) {
    pad.Set(button, true);
    std::vector<KeyPress> given = Pump(now);
    pad.Set(button, false);
    const std::vector<KeyPress> onRelease = Pump(now);
    given.insert(given.end(), onRelease.begin(), onRelease.end());
    return given;
  }

  std::vector<KeyPress> keys;
  Gamepads pads{kPlayerKeys, [this](KeyPress press) { keys.push_back(press); }};
};

TEST_F(GamepadsTest, EachButtonAndDirectionGivesItsPlayersKey) {
  VirtualPad first;
  VirtualPad second;
  (void)Pump();
  ASSERT_EQ(pads.padOf(1), first.id());
  ASSERT_EQ(pads.padOf(2), second.id());

  struct Case {
    SDL_GameControllerButton button;
    char player1;
    char player2;
  };
  const Case buttons[] = {
      {SDL_CONTROLLER_BUTTON_DPAD_LEFT, 'z', '4'},
      {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 'c', '6'},
      {SDL_CONTROLLER_BUTTON_DPAD_UP, 's', '8'},
      {SDL_CONTROLLER_BUTTON_DPAD_DOWN, 'x', '2'},
      {SDL_CONTROLLER_BUTTON_A, '`', '/'},
      {SDL_CONTROLLER_BUTTON_B, 'q', '7'},
      {SDL_CONTROLLER_BUTTON_X, 'r', '-'},
      {SDL_CONTROLLER_BUTTON_Y, 'a', '9'},
      {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, 'w', '*'},
      {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, 'w', '*'},
      {SDL_CONTROLLER_BUTTON_START, '\r', '\r'},
  };
  for (const Case& c : buttons) {
    SCOPED_TRACE(SDL_GameControllerGetStringForButton(c.button));
    EXPECT_EQ(Tap(first, c.button), std::vector<KeyPress>{Key(c.player1)});
    EXPECT_EQ(Tap(second, c.button), std::vector<KeyPress>{Key(c.player2)});
  }

  struct StickCase {
    SDL_GameControllerAxis axis;
    Sint16 value;
    char player1;
    char player2;
  };
  const StickCase sticks[] = {
      {SDL_CONTROLLER_AXIS_LEFTX, -32768, 'z', '4'},
      {SDL_CONTROLLER_AXIS_LEFTX, 32767, 'c', '6'},
      {SDL_CONTROLLER_AXIS_LEFTY, -32768, 's', '8'},
      {SDL_CONTROLLER_AXIS_LEFTY, 32767, 'x', '2'},
  };
  for (const StickCase& c : sticks) {
    SCOPED_TRACE(std::string(SDL_GameControllerGetStringForAxis(c.axis)) + " " +
                 std::to_string(c.value));
    for (VirtualPad* pad : {&first, &second}) {
      pad->Set(c.axis, c.value);
      EXPECT_EQ(Pump(), std::vector<KeyPress>{Key(pad == &first ? c.player1 : c.player2)});
      pad->Set(c.axis, Sint16{0});
      EXPECT_TRUE(Pump().empty());
    }
  }

  // The other buttons, the right stick and the triggers give nothing.
  for (const SDL_GameControllerButton button :
       {SDL_CONTROLLER_BUTTON_BACK, SDL_CONTROLLER_BUTTON_GUIDE, SDL_CONTROLLER_BUTTON_LEFTSTICK,
        SDL_CONTROLLER_BUTTON_RIGHTSTICK, SDL_CONTROLLER_BUTTON_MISC1}) {
    EXPECT_TRUE(Tap(first, button).empty()) << SDL_GameControllerGetStringForButton(button);
  }
  for (const SDL_GameControllerAxis axis :
       {SDL_CONTROLLER_AXIS_RIGHTX, SDL_CONTROLLER_AXIS_RIGHTY, SDL_CONTROLLER_AXIS_TRIGGERLEFT,
        SDL_CONTROLLER_AXIS_TRIGGERRIGHT}) {
    first.Set(axis, Sint16{32767});
    EXPECT_TRUE(Pump().empty()) << SDL_GameControllerGetStringForAxis(axis);
    first.Set(axis, Sint16{0});
    EXPECT_TRUE(Pump().empty());
  }
  EXPECT_EQ(pads.nextRepeat(), Gamepads::kNever);
}

TEST_F(GamepadsTest, TheStickHasADeadZoneAndLetsGoALittleInside) {
  VirtualPad pad;
  (void)Pump();
  const auto stick = [&](Sint16 x) {
    pad.Set(SDL_CONTROLLER_AXIS_LEFTX, x);
    return Pump();
  };
  EXPECT_TRUE(stick(8000).empty());  // the dead zone's edge still holds nothing
  EXPECT_TRUE(stick(-8000).empty());
  EXPECT_EQ(stick(8001), std::vector<KeyPress>{Key('c')});
  EXPECT_TRUE(stick(32767).empty());  // still the same push
  EXPECT_TRUE(stick(6001).empty());   // not yet let go,
  EXPECT_TRUE(stick(20000).empty());  // so pushing out again is no new press
  EXPECT_TRUE(stick(6000).empty());   // let go
  EXPECT_EQ(pads.nextRepeat(), Gamepads::kNever);
  EXPECT_EQ(stick(9000), std::vector<KeyPress>{Key('c')});
  // Straight across from right to left: a new push the other way.
  EXPECT_EQ(stick(-9000), std::vector<KeyPress>{Key('z')});
  // A diagonal holds both its directions.
  pad.Set(SDL_CONTROLLER_AXIS_LEFTY, Sint16{-20000});
  EXPECT_EQ(Pump(), std::vector<KeyPress>{Key('s')});
}

TEST_F(GamepadsTest, AHeldDirectionRepeatsLikeAHeldKey) {
  VirtualPad first;
  VirtualPad second;
  (void)Pump();
  constexpr Micros t = 5'000'000;
  first.Set(SDL_CONTROLLER_BUTTON_DPAD_LEFT, true);
  EXPECT_EQ(Pump(t), std::vector<KeyPress>{Key('z')});
  EXPECT_EQ(pads.nextRepeat(), t + 500'000);
  EXPECT_TRUE(Repeat(t + 499'999).empty());
  EXPECT_EQ(Repeat(t + 500'000), std::vector<KeyPress>{Key('z')});
  EXPECT_TRUE(Repeat(t + 599'999).empty());
  EXPECT_EQ(Repeat(t + 600'000), std::vector<KeyPress>{Key('z')});
  EXPECT_EQ(Repeat(t + 700'500), std::vector<KeyPress>{Key('z')});
  EXPECT_EQ(pads.nextRepeat(), t + 800'000);  // a slightly late look keeps the beat
  // A long-late look gives one repeat, not the ones it missed, and the beat starts again.
  EXPECT_EQ(Repeat(t + 2'000'000), std::vector<KeyPress>{Key('z')});
  EXPECT_EQ(pads.nextRepeat(), t + 2'100'000);

  // The stick holding the same direction keeps it held when the D-pad lets go.
  first.Set(SDL_CONTROLLER_AXIS_LEFTX, Sint16{-32768});
  EXPECT_TRUE(Pump(t + 2'050'000).empty());
  first.Set(SDL_CONTROLLER_BUTTON_DPAD_LEFT, false);
  EXPECT_TRUE(Pump(t + 2'060'000).empty());
  EXPECT_EQ(Repeat(t + 2'100'000), std::vector<KeyPress>{Key('z')});

  // The direction pushed last repeats; when it lets go nothing repeats, as with keys.
  first.Set(SDL_CONTROLLER_BUTTON_DPAD_UP, true);
  EXPECT_EQ(Pump(t + 3'000'000), std::vector<KeyPress>{Key('s')});
  EXPECT_EQ(Repeat(t + 3'500'000), std::vector<KeyPress>{Key('s')});
  // The other pad repeats on its own beat.
  second.Set(SDL_CONTROLLER_AXIS_LEFTY, Sint16{32767});
  EXPECT_EQ(Pump(t + 3'550'000), std::vector<KeyPress>{Key('2')});
  EXPECT_EQ(Repeat(t + 3'600'000), std::vector<KeyPress>{Key('s')});
  EXPECT_EQ(Repeat(t + 4'050'000), (std::vector<KeyPress>{Key('s'), Key('2')}));
  first.Set(SDL_CONTROLLER_BUTTON_DPAD_UP, false);
  EXPECT_TRUE(Pump(t + 4'060'000).empty());
  EXPECT_EQ(pads.nextRepeat(), t + 4'150'000);
  EXPECT_EQ(Repeat(t + 5'000'000), std::vector<KeyPress>{Key('2')});
  // Buttons do not repeat.
  first.Set(SDL_CONTROLLER_BUTTON_A, true);
  EXPECT_EQ(Pump(t + 5'010'000), std::vector<KeyPress>{Key('`')});
  second.Set(SDL_CONTROLLER_AXIS_LEFTY, Sint16{0});
  EXPECT_TRUE(Pump(t + 5'020'000).empty());
  EXPECT_EQ(pads.nextRepeat(), Gamepads::kNever);
  EXPECT_TRUE(Repeat(t + 9'000'000).empty());

  // Letting go of everything (the window lost the focus) stops a repeat; the direction
  // counts again once pushed anew.
  first.Set(SDL_CONTROLLER_AXIS_LEFTX, Sint16{32767});
  EXPECT_EQ(Pump(t + 10'000'000), std::vector<KeyPress>{Key('c')});
  pads.LetGo();
  EXPECT_EQ(pads.nextRepeat(), Gamepads::kNever);
  EXPECT_TRUE(Repeat(t + 11'000'000).empty());
  first.Set(SDL_CONTROLLER_AXIS_LEFTX, Sint16{30000});
  EXPECT_EQ(Pump(t + 11'000'000), std::vector<KeyPress>{Key('c')});
  EXPECT_EQ(pads.padOf(1), first.id());
}

TEST_F(GamepadsTest, PadsTakePlayersInTheOrderTheyArriveAndFreePlacesAreRefilled) {
  const auto fire = [&](VirtualPad& pad) { return Tap(pad, SDL_CONTROLLER_BUTTON_A); };
  const std::vector<KeyPress> player1 = {Key('`')};
  const std::vector<KeyPress> player2 = {Key('/')};
  VirtualPad p;
  (void)Pump();
  EXPECT_EQ(pads.padOf(1), p.id());
  EXPECT_EQ(pads.padOf(2), Gamepads::kNoPad);
  VirtualPad q;
  (void)Pump();
  EXPECT_EQ(pads.padOf(2), q.id());
  EXPECT_EQ(fire(q), player2);
  EXPECT_EQ(fire(p), player1);

  // Player 1's pad leaves: player 2 keeps its pad, and the next pad to arrive drives
  // player 1.
  p.Unplug();
  (void)Pump();
  EXPECT_EQ(pads.padOf(1), Gamepads::kNoPad);
  EXPECT_EQ(pads.padOf(2), q.id());
  EXPECT_EQ(fire(q), player2);
  VirtualPad r;
  (void)Pump();
  EXPECT_EQ(pads.padOf(1), r.id());
  EXPECT_EQ(fire(r), player1);

  // A third pad waits while both players have one, and takes the place that comes free.
  VirtualPad s;
  (void)Pump();
  EXPECT_TRUE(fire(s).empty());
  q.Unplug();
  (void)Pump();
  EXPECT_EQ(pads.padOf(2), s.id());
  EXPECT_EQ(fire(s), player2);
  EXPECT_EQ(fire(r), player1);

  // A pad that leaves with a direction held stops repeating it.
  r.Set(SDL_CONTROLLER_BUTTON_DPAD_LEFT, true);
  EXPECT_EQ(Pump(1'000'000), std::vector<KeyPress>{Key('z')});
  EXPECT_EQ(pads.nextRepeat(), 1'500'000);
  r.Unplug();
  EXPECT_TRUE(Pump(1'100'000).empty());
  EXPECT_EQ(pads.padOf(1), Gamepads::kNoPad);
  EXPECT_EQ(pads.nextRepeat(), Gamepads::kNever);
  EXPECT_TRUE(Repeat(3'000'000).empty());
}

// The pads through the platform, on SDL's dummy drivers.
class SdlPadsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { UseDummyDrivers(); }

  std::vector<KeyPress> Take() {
    Sink sink;
    platform.TakeKeys(sink, KeyAsk::kLine);
    return sink.keys;
  }
  // Reads SDL's events into the platform's queue, leaving them there.
  void Read() { platform.WaitUntil(platform.Monotonic()); }

  SdlPlatform platform{kPlayerKeys};
};

TEST_F(SdlPadsTest, PadPressesJoinTheKeyboardsQueueInTheOrderTheyCame) {
  VirtualPad first;
  VirtualPad second;
  Read();
  ASSERT_EQ(platform.gamepads().padOf(1), first.id());
  first.Set(SDL_CONTROLLER_BUTTON_A, true);
  Read();
  PushKey(SDL_SCANCODE_KP_8, KMOD_NUM);
  Read();
  second.Set(SDL_CONTROLLER_BUTTON_Y, true);
  Read();
  PushKey(SDL_SCANCODE_W);
  EXPECT_EQ(Take(), (std::vector<KeyPress>{Key('`'), Key('8'), Key('9'), Key('w')}));

  // The same 15-key queue: further presses are dropped.
  for (int i = 0; i < 20; ++i) {
    second.Set(SDL_CONTROLLER_BUTTON_B, i % 2 == 0);
    Read();
  }
  EXPECT_EQ(platform.pendingKeys(), 10U);
  for (int i = 0; i < 20; ++i) {
    first.Set(SDL_CONTROLLER_BUTTON_X, i % 2 == 0);
    Read();
  }
  const std::vector<KeyPress> keys = Take();
  ASSERT_EQ(keys.size(), 15U);
  EXPECT_EQ(keys[9], Key('7'));
  EXPECT_EQ(keys[10], Key('r'));
}

TEST_F(SdlPadsTest, AHeldDirectionRepeatsThroughWaitsAndKeyPolls) {
  VirtualPad pad;
  Read();
  // A press reaches the platform no earlier than it was made, so its first repeat cannot
  // come before kRepeatDelay after `pushed`; the deadlines are far beyond it.
  Micros pushed = platform.Monotonic();
  pad.Set(SDL_CONTROLLER_AXIS_LEFTY, Sint16{-32768});
  EXPECT_EQ(Take(), std::vector<KeyPress>{Key('s')});
  const Micros deadline = pushed + 20'000'000;
  platform.WaitUntil(deadline);  // the repeat ends the wait
  EXPECT_GE(platform.Monotonic(), pushed + Gamepads::kRepeatDelay);
  EXPECT_LT(platform.Monotonic(), deadline);
  std::vector<KeyPress> keys = Take();
  ASSERT_FALSE(keys.empty());
  for (const KeyPress& key : keys) EXPECT_EQ(key, Key('s'));

  // Let go, nothing more comes: the wait lasts to its deadline.
  pad.Set(SDL_CONTROLLER_AXIS_LEFTY, Sint16{0});
  (void)Take();
  const Micros quiet = platform.Monotonic() + 2 * Gamepads::kRepeatDelay;
  platform.WaitUntil(quiet);
  EXPECT_GE(platform.Monotonic(), quiet);
  EXPECT_TRUE(Take().empty());

  // The game's key polls see the repeats too.
  pushed = platform.Monotonic();
  pad.Set(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, true);
  keys.clear();
  while (keys.size() < 2 && platform.Monotonic() < pushed + 20'000'000) {
    Sink sink;  // the game takes each key it polls
    platform.TakeKeys(sink, KeyAsk::kPoll);
    keys.insert(keys.end(), sink.keys.begin(), sink.keys.end());
  }
  EXPECT_EQ(keys, (std::vector<KeyPress>{Key('c'), Key('c')}));
  EXPECT_GE(platform.Monotonic(), pushed + Gamepads::kRepeatDelay);
}

TEST_F(SdlPadsTest, UnpluggingAPadLeavesItsPlayerOnTheKeyboard) {
  VirtualPad first;
  VirtualPad second;
  Read();
  PushKey(SDL_SCANCODE_Z);  // the keyboard works beside the pads
  first.Set(SDL_CONTROLLER_BUTTON_DPAD_LEFT, true);
  EXPECT_EQ(Take(), (std::vector<KeyPress>{Key('z'), Key('z')}));
  first.Unplug();
  Read();
  EXPECT_EQ(platform.gamepads().padOf(1), Gamepads::kNoPad);
  EXPECT_EQ(platform.gamepads().padOf(2), second.id());
  PushKey(SDL_SCANCODE_GRAVE);
  Read();
  second.Set(SDL_CONTROLLER_BUTTON_A, true);
  Read();
  PushKey(SDL_SCANCODE_KP_DIVIDE);
  EXPECT_EQ(Take(), (std::vector<KeyPress>{Key('`'), Key('/'), Key('/')}));
  // The held left went with the pad: nothing repeats.
  const Micros quiet = platform.Monotonic() + 2 * Gamepads::kRepeatDelay;
  platform.WaitUntil(quiet);
  EXPECT_TRUE(Take().empty());
  // A pad plugged in now drives player 1.
  VirtualPad again;
  Read();
  again.Set(SDL_CONTROLLER_BUTTON_START, true);
  Read();
  again.Set(SDL_CONTROLLER_BUTTON_B, true);
  EXPECT_EQ(Take(), (std::vector<KeyPress>{Key('\r'), Key('q')}));
}

// While no pad drives a player SDL reads no joystick; a pad that comes then is read again.
TEST_F(SdlPadsTest, APadPluggedInAfterTheLastWentIsReadAgain) {
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    VirtualPad pad;
    Read();
    ASSERT_EQ(platform.gamepads().padOf(1), pad.id());
    pad.Set(SDL_CONTROLLER_BUTTON_A, true);
    EXPECT_EQ(Take(), std::vector<KeyPress>{Key('`')});
    pad.Unplug();
    Read();
    EXPECT_EQ(platform.gamepads().padOf(1), Gamepads::kNoPad);
  }
}

// A whole match on the real platform with its input from two pads, one frame at a time:
// each frame the test holds the buttons that frame is to see and checks the key it took.
// Mid-match player 2's pad is unplugged and player 2 fights on with the keyboard, until a
// new pad takes its place.
class PadMatchTest : public SdlPadsTest {
 protected:
  // Runs one frame with `button` pressed on `pad` (and `alsoStart` pressed after it on the
  // same pad); returns the frame's key.
  std::string Frame(VirtualPad& pad, SDL_GameControllerButton button, bool alsoStart = false) {
    pad.Set(button, true);
    if (alsoStart) pad.Set(SDL_CONTROLLER_BUTTON_START, true);
    match.RunFrame();
    pad.Set(button, false);
    pad.Set(SDL_CONTROLLER_BUTTON_START, false);
    Read();  // so that a press of the same button next frame is a new one
    return match.state().key;
  }

  Console console{platform};
  Match match{console};
};

TEST_F(PadMatchTest, TwoPadsPlayAWholeMatch) {
  auto one = std::make_unique<VirtualPad>();
  auto two = std::make_unique<VirtualPad>();
  Read();
  const MatchState& s = match.state();
  const PlayerState& p1 = s.player(1);
  const PlayerState& p2 = s.player(2);
  int frames = 0;
  int padShots = 0;
  int keyboardShots = 0;
  int newPadShots = 0;
  bool ended = false;
  try {
    // Start is Enter at the briefing's prompt.
    two->Set(SDL_CONTROLLER_BUTTON_START, true);
    match.OpenMatch();
    two->Set(SDL_CONTROLLER_BUTTON_START, false);
    ASSERT_EQ(console.screen().kind(), ScreenKind::kGraphics);

    // Both switch to travel mode and walk towards each other: player 1 on the D-pad,
    // player 2 on the stick, until they share a cell.
    ASSERT_EQ(Frame(*one, SDL_CONTROLLER_BUTTON_B), "q");
    ASSERT_EQ(Frame(*two, SDL_CONTROLLER_BUTTON_B), "7");
    ASSERT_EQ(p1.travelMode, 1);
    ASSERT_EQ(p2.travelMode, 1);
    while (p1.mapY != p2.mapY && frames++ < 100) {
      if ((p2.mapY - p1.mapY) % 2 == 0) {
        ASSERT_EQ(Frame(*one, SDL_CONTROLLER_BUTTON_DPAD_DOWN), "x");
      } else {
        two->Set(SDL_CONTROLLER_AXIS_LEFTY, Sint16{-32768});
        match.RunFrame();
        two->Set(SDL_CONTROLLER_AXIS_LEFTY, Sint16{0});
        Read();
        ASSERT_EQ(s.key, "8");
      }
    }
    ASSERT_EQ(p1.mapY, 100);
    ASSERT_EQ(p2.mapY, 100);
    // A ping from each shoulder, and a turn that changes nothing for the near figure.
    ASSERT_EQ(Frame(*one, SDL_CONTROLLER_BUTTON_LEFTSHOULDER), "w");
    ASSERT_EQ(Frame(*two, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER), "*");
    ASSERT_EQ(Frame(*two, SDL_CONTROLLER_BUTTON_Y), "9");
    ASSERT_EQ(p2.facing, 2);

    // The fight. Whoever may act fires, or reloads an empty magazine; Start passes a frame
    // in which neither may. Each shot comes with Start just after it, the Enter the end
    // screen's prompt wants if the shot ends the match (in the match Enter does nothing).
    int turn = 0;
    while (frames++ < 2000) {
      if (padShots + keyboardShots == 6 && two != nullptr) {
        two.reset();  // player 2's pad leaves mid-match
        platform.WaitUntil(platform.Monotonic());
        ASSERT_EQ(platform.gamepads().padOf(2), Gamepads::kNoPad);
      }
      if (keyboardShots == 3 && two == nullptr) {
        two = std::make_unique<VirtualPad>();  // a new pad takes player 2's place
        platform.WaitUntil(platform.Monotonic());
        ASSERT_EQ(platform.gamepads().padOf(2), two->id());
      }
      const int player = p1.cooldown <= 0 && (turn == 0 || p2.cooldown > 0) ? 1
                         : p2.cooldown <= 0                                 ? 2
                                                                            : 0;
      if (player == 0) {
        ASSERT_EQ(Frame(*one, SDL_CONTROLLER_BUTTON_START), "\r");
        continue;
      }
      turn = 2 - player;
      const PlayerState& p = s.player(player);
      if (p.ammo == 0) {
        ASSERT_EQ(Frame(player == 1 ? *one : *two, SDL_CONTROLLER_BUTTON_X),
                  player == 1 ? "r" : "-");
        continue;
      }
      const int ammo = p.ammo;
      if (player == 2 && two == nullptr) {
        PushKey(SDL_SCANCODE_SLASH);
        PushKey(SDL_SCANCODE_RETURN);
        match.RunFrame();
        ASSERT_EQ(s.key, "/");
        ++keyboardShots;
      } else {
        ASSERT_EQ(Frame(player == 1 ? *one : *two, SDL_CONTROLLER_BUTTON_A, true),
                  player == 1 ? "`" : "/");
        ++padShots;
        if (player == 2 && keyboardShots > 0) ++newPadShots;
      }
      ASSERT_EQ(p.ammo, ammo - 1);
      // The match goes on: the next frame takes the Enter.
      match.RunFrame();
      ASSERT_EQ(s.key, "\r");
    }
    FAIL() << "no end after " << frames << " frames";
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.why, ProgramEnd::Why::kEnded);
    EXPECT_EQ(end.exitCode, 0);
    ended = true;
  }
  EXPECT_TRUE(ended);
  EXPECT_TRUE(p1.health <= 0 || p2.health <= 0);
  EXPECT_GT(padShots, 6);
  EXPECT_EQ(keyboardShots, 3);
  // Player 1 fires at most seven shots of at most 14 damage before the new pad's first
  // turn, which cannot end the match: the new pad fired too.
  EXPECT_GT(newPadShots, 0);
}

}  // namespace
}  // namespace fd::test
