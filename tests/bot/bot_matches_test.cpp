// Whole matches against the computer opponent, played in-process on the headless platform
// over many start clocks, the way the runner plays them: the bots and the frame limit in
// front of the platform, a poll costing 10 microseconds.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

#include "app/computer_opponent.h"
#include "app/game_keys.h"
#include "bot/levels.h"
#include "console/console.h"
#include "game/match.h"
#include "platform/headless/headless_platform.h"
#include "platform/headless/key_script.h"

namespace fd::test {
namespace {

constexpr Micros kPoll = 10;
constexpr int kClocks = 20;

double ClockOf(int i) {
  return 1000.0 + 4093.7 * i;
}  // spread over the day

// A scripted player 1 for the tests, not a bot: every 250 ms it presses one key, reading the
// match itself: into travel mode, then one step at a time to the opponent's cell, then fire,
// reloading an empty gun. It does not know about cooldowns, so some of its keys are lost.
class Walker final : public PlatformWrapper {
 public:
  static constexpr Micros kEvery = 250'000;
  Walker(Platform& inner, const Match* const* match) : PlatformWrapper(inner), match_(match) {}
  void TakeKeys(KeySink& sink, KeyAsk ask) override {
    inner().TakeKeys(sink, ask);
    const Micros now = inner().Monotonic();
    if (ask != KeyAsk::kPoll || !sink.Empty() || now < next_) return;
    next_ = now + kEvery;
    const PlayerState& me = (*match_)->state().player(1);
    const PlayerState& them = (*match_)->state().player(2);
    PlayerAction action = PlayerAction::kFire;
    if (me.mapX != them.mapX || me.mapY != them.mapY) {
      if (me.travelMode == 0) {
        action = PlayerAction::kToggle;
      } else if (me.mapX != them.mapX) {
        action = me.mapX < them.mapX ? PlayerAction::kRight : PlayerAction::kLeft;
      } else {
        action = me.mapY < them.mapY ? PlayerAction::kDown : PlayerAction::kUp;
      }
    } else if (me.ammo == 0) {
      action = PlayerAction::kReload;
    }
    sink.Push(kPlayerKeys.KeyFor(1, action));
  }

 private:
  const Match* const* match_;
  Micros next_ = 0;
};

// Stands in front of everything and writes down what the game was shown and given.
class Recorder final : public PlatformWrapper {
 public:
  struct Key {
    Micros at;
    KeyPress key;
    bool intoFullQueue;
  };
  explicit Recorder(Platform& inner) : PlatformWrapper(inner) {}
  void Present(const Picture& picture) override {
    if (picture.version != version_ && picture.screen == ScreenKind::kGraphics) {
      version_ = picture.version;
      shown.push_back(inner().Monotonic());
    }
    inner().Present(picture);
  }
  void TakeKeys(KeySink& sink, KeyAsk ask) override {
    if (ask != KeyAsk::kPoll) {
      inner().TakeKeys(sink, ask);
      return;
    }
    Sink recording(sink, inner().Monotonic(), &keys);
    inner().TakeKeys(recording, ask);
  }
  std::vector<Micros> shown;  // when each new match picture was first presented
  std::vector<Key> keys;      // keys given to the match's polls

 private:
  class Sink final : public KeySink {
   public:
    Sink(KeySink& out, Micros at, std::vector<Key>* keys) : out_(out), at_(at), keys_(keys) {}
    [[nodiscard]] bool Empty() const override { return out_.Empty(); }
    void Push(KeyPress key) override {
      keys_->push_back({at_, key, !out_.Empty()});
      out_.Push(key);
    }

   private:
    KeySink& out_;
    Micros at_;
    std::vector<Key>* keys_;
  };
  std::uint64_t version_ = 0;
};

enum class Side : std::uint8_t { kIdle, kWalker, kBot };
struct Seat {
  Side side = Side::kIdle;
  int level = kDefaultLevel;
};

struct Outcome {
  int loser = 0;  // 0: nobody fell within the frame limit
  std::int64_t frames = 0;
};

Outcome Play(double clock, Seat p1, Seat p2, std::int64_t maxFrames,
             const std::function<void(const Recorder&)>& inspect = {}) {
  std::vector<app::BotSeat> bots;
  if (p1.side == Side::kBot) bots.push_back({1, p1.level});
  if (p2.side == Side::kBot) bots.push_back({2, p2.level});
  // A person at player 1 answers the opening prompt with Enter.
  const char* script = p1.side == Side::kBot ? "[]" : R"(["\r"])";
  HeadlessPlatform platform(HeadlessPlatform::Options{ParseKeyScript(script), clock, kPoll, true});
  const Match* match = nullptr;
  app::RunnerOpponents opponents(platform, kPlayerKeys, bots, maxFrames,
                                 [&match] { return match->frames(); });
  Walker walker(opponents.platform(), &match);
  Platform& front =
      p1.side == Side::kWalker ? static_cast<Platform&>(walker) : opponents.platform();
  Recorder recorder(front);
  Console console(recorder);
  Match game(console);
  match = &game;
  try {
    game.RunMatch();
  } catch (const ProgramEnd&) {
  }
  if (inspect) inspect(recorder);
  Outcome out;
  out.frames = game.frames();
  if (game.state().player(1).health <= 0) {
    out.loser = 1;
  } else if (game.state().player(2).health <= 0) {
    out.loser = 2;
  }
  return out;
}

struct WinCase {
  const char* name;
  Seat strong, weak;  // the side that should win, and its opponent
  int minWins;        // of kClocks matches
  std::int64_t maxFrames;
  bool strongFirst;  // the strong side plays player 1
  bool alternate;    // ... or player 1 in even clocks and player 2 in odd ones
};

TEST(BotMatchesTest, WinsAndLossesOverManyClocks) {
  const WinCase cases[] = {
      // Competent: level 2 beats a player who never presses a key, every time, quickly.
      {"level 2 against an idle player",
       {Side::kBot, 2},
       {Side::kIdle},
       kClocks,
       3000,
       false,
       false},
      // Beatable: a plain walk to its cell and steady fire beats level 1 mostly.
      {"a walker against level 1",
       {Side::kWalker},
       {Side::kBot, 1},
       kClocks / 2 + 1,
       100000,
       true,
       false},
      // Levels ordered: level 3 beats level 1 in most matches, from either side.
      {"level 3 against level 1",
       {Side::kBot, 3},
       {Side::kBot, 1},
       kClocks / 2 + 1,
       100000,
       false,
       true},
  };
  // The matches share nothing, so they run side by side, one thread a core.
  struct Job {
    Seat p1, p2;
    std::int64_t maxFrames;
    double clock;
  };
  std::vector<Job> jobs;
  for (const WinCase& c : cases) {
    for (int i = 0; i < kClocks; ++i) {
      const bool strongFirst = c.alternate ? i % 2 == 0 : c.strongFirst;
      jobs.push_back({strongFirst ? c.strong : c.weak, strongFirst ? c.weak : c.strong, c.maxFrames,
                      ClockOf(i)});
    }
  }
  std::vector<Outcome> outcomes(jobs.size());
  std::atomic<std::size_t> next{0};
  std::vector<std::thread> threads;
  for (unsigned t = 0; t < std::max(1U, std::thread::hardware_concurrency()); ++t) {
    threads.emplace_back([&] {
      for (std::size_t j = next++; j < jobs.size(); j = next++) {
        outcomes[j] = Play(jobs[j].clock, jobs[j].p1, jobs[j].p2, jobs[j].maxFrames);
      }
    });
  }
  for (std::thread& t : threads) t.join();
  for (std::size_t n = 0; n < std::size(cases); ++n) {
    const WinCase& c = cases[n];
    int wins = 0;
    for (int i = 0; i < kClocks; ++i) {
      const bool strongFirst = c.alternate ? i % 2 == 0 : c.strongFirst;
      const Outcome out = outcomes[n * kClocks + static_cast<std::size_t>(i)];
      const int strongPlayer = strongFirst ? 1 : 2;
      if (out.loser == 3 - strongPlayer) ++wins;
      if (c.minWins == kClocks) {
        EXPECT_EQ(out.loser, 3 - strongPlayer)
            << c.name << ", clock " << ClockOf(i) << ", after " << out.frames << " frames";
      }
    }
    EXPECT_GE(wins, c.minWins) << c.name;
    std::printf("%s: %d of %d\n", c.name, wins, kClocks);
  }
}

// The bot's keys in a real match against the walker, whose moves keep changing the picture:
// only player 2's keys, one at a time, never faster than the level's cap, and each one at
// least the reaction time after the first picture that could show what its last key did,
// unless it is the same step of a walk, or the next shot of a volley, under way.
TEST(BotMatchesTest, KeysKeepToTheLevelsHumanLimits) {
  for (int level = kLowestLevel; level <= kHighestLevel; ++level) {
    const Level& limits = LevelOf(level);
    int checked = 0;
    Play(ClockOf(level), {Side::kWalker}, {Side::kBot, level}, 100000, [&](const Recorder& r) {
      ASSERT_FALSE(r.shown.empty());
      std::optional<Recorder::Key> last;
      for (const Recorder::Key& k : r.keys) {
        if (kPlayerKeys.IsPlayers(k.key, 1)) continue;  // the walker's
        ASSERT_TRUE(kPlayerKeys.IsPlayers(k.key, 2))
            << "level " << level << ": a key " << int{k.key.code} << " of nobody's";
        EXPECT_FALSE(k.intoFullQueue) << "level " << level << " at " << k.at;
        const PlayerAction action = kPlayerKeys.InputOf(k.key)->action;
        if (!last) {
          EXPECT_GE(k.at, r.shown.front() + limits.reaction) << "level " << level;
        } else {
          EXPECT_GE(k.at - last->at, limits.keyInterval) << "level " << level << " at " << k.at;
          const PlayerAction before = kPlayerKeys.InputOf(last->key)->action;
          const bool goesOn = action == before && action != PlayerAction::kToggle &&
                              action != PlayerAction::kReload && action != PlayerAction::kTurn &&
                              action != PlayerAction::kPing;
          const auto after = std::upper_bound(r.shown.begin(), r.shown.end(), last->at);
          if (!goesOn) {
            ASSERT_NE(after, r.shown.end());
            EXPECT_GE(k.at, *after + limits.reaction) << "level " << level << " at " << k.at;
          }
        }
        last = k;
        ++checked;
      }
    });
    EXPECT_GT(checked, 20) << "level " << level << " pressed too few keys to judge";
  }
}

}  // namespace
}  // namespace fd::test
