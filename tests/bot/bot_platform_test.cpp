// The computer opponent driven by drawn pictures alone, on a stand-in platform whose clock
// moves 10 microseconds a poll: which key it answers each scene with, for its own player
// only, and how soon.
#include "bot/bot_platform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "bot/documented_levels.h"
#include "bot/scene.h"

namespace fd::test {
namespace {

// Not the game's keys: the bot must press what the table passed in says.
constexpr PlayerKeyTable kTable = {{
    {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i'},
    {'1', '2', '3', '4', '5', '6', '7', '8', '9'},
}};
constexpr PlayerKeys kKeys{kTable};
constexpr Micros kPoll = 10;

class StandIn final : public Platform {
 public:
  void Present(const Picture& /*picture*/) override {}
  void TakeKeys(KeySink& /*sink*/, KeyAsk ask) override {
    if (ask == KeyAsk::kPoll) now += kPoll;
  }
  void WaitUntil(Micros deadline) override { now = std::max(now, deadline); }
  void StartTone(int /*hz*/, Micros /*duration*/) override {}
  void StopTone() override {}
  bool ToneSounding() override { return false; }
  TimeOfDay LocalTime() override { return {}; }
  Micros Monotonic() override { return now; }
  Micros LineWait() override { return lineWait; }
  Micros now = 1'000'000;
  Micros lineWait = kLineWait;
};

class OneKey final : public KeySink {
 public:
  [[nodiscard]] bool Empty() const override { return !key.has_value(); }
  void Push(KeyPress k) override {
    pushedWhileFull = pushedWhileFull || key.has_value();
    key = k;
  }
  std::optional<KeyPress> key;
  bool pushedWhileFull = false;
};

struct Pressed {
  Micros at;
  KeyPress key;
};

// Shows the picture (a new version at `from`) and polls until the bot presses a key or
// `limit` passes.
std::optional<Pressed> FirstKey(BotPlatform& bot, StandIn& platform,
                                const std::vector<std::uint8_t>& pixels, std::uint64_t version,
                                Micros limit, OneKey* sink) {
  Picture picture;
  picture.pixels = pixels.data();
  picture.version = version;
  picture.screen = ScreenKind::kGraphics;
  const Micros until = platform.now + limit;
  while (platform.now < until) {
    bot.Present(picture);
    const Micros at = platform.now;
    bot.TakeKeys(*sink, KeyAsk::kPoll);
    if (sink->key) return Pressed{at, *sink->key};
  }
  return std::nullopt;
}

struct FirstKeyCase {
  const char* name;
  Scene scene;
  PlayerAction want;
};

Scene Apart() {
  return Scene{};
}  // far off in its column: switch to travel mode, walk
Scene EmptyGun() {
  Scene s;
  s.p2.ammo = 0;
  return s;
}
Scene BesideNotFacing() {
  Scene s;
  s.p1.mapX = 53;
  s.p1.mapY = 120;
  return s;
}
Scene FarInSight() {
  Scene s;
  s.p1.mapY = 117;
  s.p2.figure = Figure::kFar;
  s.p2.aimY = 150;
  return s;
}
Scene Near(int aimX) {
  Scene s;
  s.p1.mapX = s.p2.mapX = 70;
  s.p1.mapY = s.p2.mapY = 100;
  s.p1.dotShown = false;
  s.p1.figure = s.p2.figure = Figure::kNear;
  s.p2.aimX = aimX;
  return s;
}

// Five levels, 1 to 5, the default 3, each with the limits the README documents; numbers
// outside the range are the nearest level.
TEST(BotPlatformTest, TheLevelsAreTheDocumentedOnes) {
  EXPECT_EQ(kLowestLevel, 1);
  EXPECT_EQ(kHighestLevel, 5);
  EXPECT_EQ(kDefaultLevel, 3);
  EXPECT_EQ(BotPlatform::Options{}.level, 3);
  for (int asked = -1; asked <= 7; ++asked) {
    const int level = std::clamp(asked, 1, 5);
    const Level& got = LevelOf(asked);
    const DocumentedLevel& want = Documented(level);
    EXPECT_EQ(got.number, want.number) << asked;
    EXPECT_EQ(got.reaction, want.reaction) << asked;
    EXPECT_EQ(got.keyInterval, want.keyInterval) << asked;
    EXPECT_EQ(got.hesitation, want.pause) << asked;
    EXPECT_EQ(got.slipPercent, want.slipPercent) << asked;
    EXPECT_EQ(got.stepPause, want.stepPause) << asked;
    EXPECT_EQ(got.keysThroughReload, want.keysThroughReload) << asked;
  }
}

TEST(BotPlatformTest, AnswersEachSceneWithItsOwnKeyAfterItsReactionTime) {
  const FirstKeyCase cases[] = {
      {"apart", Apart(), PlayerAction::kToggle},
      {"empty gun out of sight", EmptyGun(), PlayerAction::kReload},
      {"in its row, facing away", BesideNotFacing(), PlayerAction::kTurn},
      // Long shots do a third of a near one's harm: an opponent standing off is closed in on.
      {"far figure under the crosshair", FarInSight(), PlayerAction::kToggle},
      {"near figure, crosshair on its zone", Near(320), PlayerAction::kFire},
      {"near figure, crosshair left of it", Near(220), PlayerAction::kRight},
  };
  for (int level = kLowestLevel; level <= kHighestLevel; ++level) {
    for (const FirstKeyCase& c : cases) {
      StandIn platform;
      BotPlatform bot(platform, kKeys, BotPlatform::Options{2, level, false});
      OneKey sink;
      const Micros shown = platform.now;
      const std::optional<Pressed> key =
          FirstKey(bot, platform, Draw(c.scene), 7, 3'000'000, &sink);
      ASSERT_TRUE(key.has_value()) << c.name << ", level " << level;
      EXPECT_TRUE(kKeys.IsPlayers(key->key, 2)) << c.name << ", level " << level;
      // The lower levels may slip with the crosshair; the top level's first key is the plan.
      if (level == kHighestLevel) {
        EXPECT_EQ(key->key, kKeys.KeyFor(2, c.want)) << c.name;
      }
      // The reaction, and at most the level's pause on top of it.
      const DocumentedLevel& limits = Documented(level);
      EXPECT_GE(key->at, shown + limits.reaction) << c.name << ", level " << level;
      EXPECT_LE(key->at, shown + limits.reaction + limits.pause + kPoll)
          << c.name << ", level " << level;
    }
  }
}

// Out of cartridges in a shared cell against an opponent about to run dry, every level
// reloads. A practised one (level 3 and up) presses the trigger again at its key rate, its
// magazine known to be full; a beginner waits until it has seen the full magazine.
TEST(BotPlatformTest, KeysThroughAReloadFromLevelThreeOn) {
  Scene empty = Near(320);
  empty.p2.ammo = 0;
  empty.p1.ammo = 1;
  Scene reloaded = empty;
  reloaded.p2.ammo = 7;
  for (int level = kLowestLevel; level <= kHighestLevel; ++level) {
    StandIn platform;
    BotPlatform bot(platform, kKeys, BotPlatform::Options{2, level, false});
    OneKey sink;
    const std::optional<Pressed> reload = FirstKey(bot, platform, Draw(empty), 7, 3'000'000, &sink);
    ASSERT_TRUE(reload.has_value()) << "level " << level;
    ASSERT_EQ(reload->key, kKeys.KeyFor(2, PlayerAction::kReload)) << "level " << level;
    // The next frame's status line shows the full magazine at once.
    sink.key.reset();
    const Micros shown = platform.now;
    const std::optional<Pressed> fire =
        FirstKey(bot, platform, Draw(reloaded), 8, 3'000'000, &sink);
    ASSERT_TRUE(fire.has_value()) << "level " << level;
    EXPECT_EQ(fire->key, kKeys.KeyFor(2, PlayerAction::kFire)) << "level " << level;
    const DocumentedLevel& limits = Documented(level);
    if (limits.keysThroughReload) {
      EXPECT_GE(fire->at, reload->at + limits.keyInterval) << "level " << level;
      EXPECT_LE(fire->at, reload->at + limits.keyInterval + limits.pause + kPoll)
          << "level " << level;
    } else {
      EXPECT_GE(fire->at, shown + limits.reaction) << "level " << level;
    }
  }
}

TEST(BotPlatformTest, NeverQueuesASecondKeyNorTypesAtAPrompt) {
  StandIn platform;
  BotPlatform bot(platform, kKeys, BotPlatform::Options{2, 3, false});
  // A key of the other player waits in the queue for two seconds of polls, single and in
  // runs, long past the reaction time: the bot adds nothing.
  const std::vector<std::uint8_t> scene = Draw(Near(220));
  Picture shown;
  shown.pixels = scene.data();
  shown.version = 1;
  shown.screen = ScreenKind::kGraphics;
  OneKey sink;
  sink.key = kKeys.KeyFor(1, PlayerAction::kFire);
  const Micros start = platform.now;
  while (platform.now < start + 2'000'000) {
    bot.Present(shown);
    bot.TakeKeys(sink, KeyAsk::kPoll);
    EXPECT_EQ(bot.PollKeys(sink, 10'001), 1);
  }
  EXPECT_FALSE(sink.pushedWhileFull);
  EXPECT_EQ(*sink.key, kKeys.KeyFor(1, PlayerAction::kFire));
  // Once the queue is empty the bot's key comes at the next poll: it was held back, not lost.
  sink.key.reset();
  EXPECT_EQ(bot.PollKeys(sink, 10'001), 1);
  ASSERT_TRUE(sink.key.has_value());
  EXPECT_TRUE(kKeys.IsPlayers(*sink.key, 2));

  // A line reader waits on the match picture (the end screen's prompt): no key at all.
  const std::vector<std::uint8_t> pixels = Draw(FarInSight());
  Picture picture;
  picture.pixels = pixels.data();
  picture.version = 2;
  picture.screen = ScreenKind::kGraphics;
  picture.cursorShown = true;
  OneKey empty;
  for (int i = 0; i < 200'000; ++i) {
    bot.Present(picture);
    bot.TakeKeys(empty, i % 2 == 0 ? KeyAsk::kPoll : KeyAsk::kLine);
  }
  EXPECT_FALSE(empty.key.has_value());
}

TEST(BotPlatformTest, AnswersTheOpeningPromptOnlyWhenAskedTo) {
  for (const bool types : {false, true}) {
    // A platform that lets the line reader sleep a minute at a time, as the page does.
    StandIn platform;
    platform.lineWait = 60'000'000;
    BotPlatform bot(platform, kKeys, BotPlatform::Options{1, 1, types});
    Picture briefing;
    std::vector<std::uint8_t> blank(static_cast<std::size_t>(kScreenWidth * kScreenHeight), 0);
    briefing.pixels = blank.data();
    briefing.version = 3;
    briefing.cursorShown = true;
    OneKey sink;
    const Micros asked = platform.now;
    // The line reader's loop: look at the keys, and sleep only if none came.
    for (;;) {
      bot.Present(briefing);
      bot.TakeKeys(sink, KeyAsk::kLine);
      if (sink.key || platform.now >= asked + 2'000'000) break;
      platform.WaitUntil(platform.now + bot.LineWait());
    }
    EXPECT_EQ(sink.key.has_value(), types);
    if (types) {
      // The answer comes after the reaction time, not after the platform's long sleep.
      EXPECT_EQ(*sink.key, KeyPress::Char(13));
      EXPECT_GE(platform.now, asked + Documented(1).reaction);
      EXPECT_LE(platform.now, asked + Documented(1).reaction + Platform::kLineWait);
    }
    // Once nothing is left to type, the line reader sleeps as long as the platform allows.
    EXPECT_EQ(bot.LineWait(), platform.lineWait);
  }
}

// A frame's polls in one call press the same keys at the same polls as one poll at a time,
// while the picture stays and after each key it shows a new frame.
TEST(BotPlatformTest, ARunOfPollsPressesAsSinglePollsWould) {
  struct Press {
    Micros at;
    int made;
    std::uint8_t code;
    bool operator==(const Press&) const = default;
  };
  for (const Scene& scene : {Apart(), EmptyGun(), BesideNotFacing(), FarInSight(), Near(220)}) {
    const std::vector<std::uint8_t> pixels = Draw(scene);
    std::vector<Press> presses[2];
    for (int runs = 0; runs < 2; ++runs) {
      StandIn platform;
      BotPlatform bot(platform, kKeys, BotPlatform::Options{2, 3, false});
      Picture picture;
      picture.pixels = pixels.data();
      picture.screen = ScreenKind::kGraphics;
      for (std::uint64_t frame = 1; frame <= 40; ++frame) {
        picture.version = frame;
        bot.Present(picture);
        OneKey sink;
        int made = 0;
        if (runs == 1) {
          made = bot.PollKeys(sink, 10'001);
        } else {
          while (made < 10'001 && !sink.key) {
            bot.TakeKeys(sink, KeyAsk::kPoll);
            ++made;
          }
        }
        if (sink.key) presses[runs].push_back({platform.now, made, sink.key->code});
      }
    }
    EXPECT_GE(presses[0].size(), 2U);
    EXPECT_EQ(presses[1], presses[0]);
  }
}

}  // namespace
}  // namespace fd::test
