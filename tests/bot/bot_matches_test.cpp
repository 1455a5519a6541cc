// Whole matches against the computer opponent, played in-process on the headless platform
// over many start clocks: against scripted people who see only the picture, against a
// player who never presses a key and against itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "app/game_keys.h"
#include "bot/documented_levels.h"
#include "bot/duel.h"
#include "bot/levels.h"
#include "bot/sight.h"
#include "platform/platform_wrapper.h"

namespace fd::test {
namespace {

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
      sights.push_back(ReadSight(picture.pixels, picture.screen));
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
  std::vector<Sight> sights;  // ... and what it showed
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

#if defined(__SANITIZE_ADDRESS__)
// Under the sanitizers a match costs twenty to a hundred times as much: the goals' bands,
// which need hundreds of matches to say anything, are held by the plain build, and the
// memory checks see the same code in the other tests here.
constexpr bool kSanitized = true;
constexpr int kClocks = 2;
#else
constexpr bool kSanitized = false;
constexpr int kClocks = 40;
#endif

// How far a share measured over n matches may lie outside its band by chance alone: two
// standard deviations of a binomial share at the band's edge.
double Margin(double edge, std::size_t n) {
  const double p = std::clamp(edge, 0.05, 0.95);
  return 2 * std::sqrt(p * (1 - p) / static_cast<double>(n));
}

// Every goal cell: each scripted person and the bot itself against each level, over the
// start clocks in both seats, inside its band give or take what the clocks allow.
TEST(BotMatchesTest, EachLevelMeetsItsBands) {
  if (kSanitized) GTEST_SKIP() << "hundreds of matches: the plain build holds the bands";
  std::vector<Duel> all;
  for (const GoalRow& row : kGoalRows) {
    for (int level = kLowestLevel; level <= kHighestLevel; ++level) {
      if (row.bands[level - 1].none) continue;
      const std::vector<Duel> cell = CellDuels(row, level, kClocks, TestClock);
      all.insert(all.end(), cell.begin(), cell.end());
    }
  }
  const std::vector<Outcome> outcomes = PlayAll(all);
  std::size_t at = 0;
  for (const GoalRow& row : kGoalRows) {
    for (int level = kLowestLevel; level <= kHighestLevel; ++level) {
      const Band band = row.bands[level - 1];
      if (band.none) continue;
      const std::vector<Duel> cell = CellDuels(row, level, kClocks, TestClock);
      const std::vector<Outcome> got(
          outcomes.begin() + static_cast<std::ptrdiff_t>(at),
          outcomes.begin() + static_cast<std::ptrdiff_t>(at + cell.size()));
      at += cell.size();
      const CellResult r = Tally(row, cell, got);
      const double share = r.Share();
      std::printf("%s, level %d: %.0f %% (top %.0f %%, bottom %.0f %%)%s\n", row.name, level,
                  share * 100, r.TopShare() * 100, r.BottomShare() * 100,
                  band.open ? " (band not reached yet)" : "");
      if (band.open) continue;
      const std::size_t n = cell.size();
      EXPECT_GE(share, band.lo - Margin(band.lo, n)) << row.name << ", level " << level;
      EXPECT_LE(share, band.hi + Margin(band.hi, n)) << row.name << ", level " << level;
      if (row.kind == GoalRow::Kind::kPerson) {
        // Each seat's share is over half the matches: the margin of two halves' difference.
        EXPECT_LT(std::abs(r.TopShare() - r.BottomShare()),
                  kSeatGap + Margin(share, n / 2) * std::sqrt(2.0))
            << row.name << ", level " << level;
      }
    }
  }
}

// The tests' start clocks and the bench's are two sets spread over the day that never
// meet, to the hundredth the platform reads them in: bands held on the one set are measured
// again on the other.
TEST(BotMatchesTest, TheTestsNeverPlayTheBenchsClocks) {
  std::vector<long> bench;
  for (int i = 0; i < 200; ++i) bench.push_back(std::lround(BenchClock(i) * 100));
  std::sort(bench.begin(), bench.end());
  EXPECT_GT(bench.back() - bench.front(), 8'000'000L);  // over 22 of the day's 24 hours
  for (int i = 0; i < 200; ++i) {
    const double clock = TestClock(i);
    EXPECT_GE(clock, 0.0);
    EXPECT_LT(clock, 86'400.0);
    EXPECT_FALSE(std::binary_search(bench.begin(), bench.end(), std::lround(clock * 100)))
        << "test clock " << i;
  }
}

// The levels are ordered: the middle ones beat the beginner, and the best the middle ones,
// nearly always from either seat (each level the one just below it at least three times in
// four: the goals' own row).
TEST(BotMatchesTest, EachLevelBeatsTheLowerOnes) {
  struct Pair {
    int high, low;
  };
  constexpr Pair kPairs[] = {{3, 1}, {4, 1}, {5, 2}, {5, 3}};
  std::vector<Duel> duels;
  for (const Pair& p : kPairs) {
    for (int i = 0; i < kClocks / 2; ++i) {
      duels.push_back({TestClock(i), Side::Bot(p.high), Side::Bot(p.low)});
      duels.push_back({TestClock(i), Side::Bot(p.low), Side::Bot(p.high)});
    }
  }
  const std::vector<Outcome> outcomes = PlayAll(duels);
  for (std::size_t n = 0; n < std::size(kPairs); ++n) {
    int wins = 0;
    const int matches = kClocks / 2 * 2;
    for (int j = 0; j < matches; ++j) {
      const std::size_t i = n * static_cast<std::size_t>(matches) + static_cast<std::size_t>(j);
      const int high = duels[i].p1.level == kPairs[n].high ? 1 : 2;
      wins += outcomes[i].loser == 3 - high ? 1 : 0;
    }
    std::printf("level %d against level %d: %d of %d\n", kPairs[n].high, kPairs[n].low, wins,
                matches);
    EXPECT_GE(wins, matches * 9 / 10) << "level " << kPairs[n].high << " against " << kPairs[n].low;
  }
}

// Every level beats a player who never presses a key, from either seat, within 3000 frames.
TEST(BotMatchesTest, EveryLevelBeatsAnIdlePlayerQuickly) {
  std::vector<Duel> duels;
  for (int level = kLowestLevel; level <= kHighestLevel; ++level) {
    for (int i = 0; i < kClocks / 2; ++i) {
      duels.push_back({TestClock(i), Side::Idle(), Side::Bot(level), 3000});
      duels.push_back({TestClock(i), Side::Bot(level), Side::Idle(), 3000});
    }
  }
  const std::vector<Outcome> outcomes = PlayAll(duels);
  for (std::size_t i = 0; i < duels.size(); ++i) {
    const int idle = duels[i].p1.kind == Side::Kind::kIdle ? 1 : 2;
    EXPECT_EQ(outcomes[i].loser, idle)
        << "level " << duels[i].p1.level + duels[i].p2.level - kDefaultLevel << " as player "
        << 3 - idle << ", clock " << duels[i].clock << ", after " << outcomes[i].frames
        << " frames";
  }
}

// With a loaded gun and the opponent's near figure in its view, the bot fires soon: within
// its reaction, a key's interval and pause and a little slack, at every level and whoever
// it plays against. A bot that dithers over its aim, or stands waiting in the opponent's
// cell, fails.
TEST(BotMatchesTest, FiresSoonWithALoadedGunAndTheFigureInView) {
  constexpr Plan kPlans[] = {Plan::kCharger, Plan::kTurret, Plan::kBlindWalker};
  for (int level = kLowestLevel; level <= kHighestLevel; ++level) {
    const DocumentedLevel& limits = Documented(level);
    // A reaction's own pause and the pause before the next key come on top.
    const Micros allowed = limits.reaction + limits.keyInterval + 2 * limits.pause + 300'000;
    for (const Plan plan : kPlans) {
      const Duel duel{TestClock(level + 10), Side::Of({plan, 250'000, 250'000}), Side::Bot(level)};
      Micros longest = 0;
      int stretches = 0;
      static_cast<void>(Play(duel, [&](Platform& inner, const std::function<void(Platform&)>& go) {
        Recorder r(inner);
        go(r);
        std::size_t key = 0;
        Micros since = -1;  // when the loaded gun and the figure began to show together
        for (std::size_t i = 0; i < r.shown.size(); ++i) {
          const PlayerSight& bot = r.sights[i].player(2);
          const bool ready = r.sights[i].match && bot.figure == Figure::kNear && bot.ammo > 0;
          // A fire key of the bot's since the stretch began ends it.
          bool fired = false;
          for (; key < r.keys.size() && r.keys[key].at <= r.shown[i]; ++key) {
            fired = fired || r.keys[key].key == kPlayerKeys.KeyFor(2, PlayerAction::kFire);
          }
          if (!ready || fired) {
            if (since >= 0) longest = std::max(longest, r.shown[i] - since);
            since = ready ? r.shown[i] : -1;
            continue;
          }
          if (since < 0) {
            since = r.shown[i];
            ++stretches;
          }
        }
      }));
      EXPECT_GT(stretches, 0) << "level " << level << " against the " << NameOf(plan);
      EXPECT_LE(longest, allowed) << "level " << level << " against the " << NameOf(plan);
    }
  }
}

// A match is repeated exactly by its start clock: the same keys at the same microseconds
// and the same end, with bots in both seats and with a person against one.
TEST(BotMatchesTest, AMatchRepeatsExactly) {
  const Duel duels[] = {
      {TestClock(5), Side::Bot(2), Side::Bot(3)},
      {TestClock(6), Side::Of({Plan::kTurret, 250'000, 250'000}), Side::Bot(1)},
  };
  for (const Duel& duel : duels) {
    std::vector<std::pair<Micros, std::uint8_t>> keys[2];
    Outcome outcomes[2];
    for (int run = 0; run < 2; ++run) {
      outcomes[run] = Play(duel, [&](Platform& inner, const std::function<void(Platform&)>& go) {
        Recorder recorder(inner);
        go(recorder);
        for (const Recorder::Key& k : recorder.keys) keys[run].emplace_back(k.at, k.key.code);
      });
    }
    EXPECT_GT(keys[0].size(), 20U) << "clock " << duel.clock;
    EXPECT_EQ(keys[0], keys[1]) << "clock " << duel.clock;
    EXPECT_EQ(outcomes[0].loser, outcomes[1].loser) << "clock " << duel.clock;
    EXPECT_NE(outcomes[0].loser, 0) << "clock " << duel.clock;
    EXPECT_EQ(outcomes[0].frames, outcomes[1].frames) << "clock " << duel.clock;
  }
}

// The bot's keys in a real match against each scripted person in turn, whose moves and
// shots keep changing the picture: only player 2's keys, one at a time, never faster than
// the level's cap, and each one at least the reaction time after the first picture that
// could show what its last key did, unless it is the same step of a walk, or the next shot
// of a volley, under way.
TEST(BotMatchesTest, KeysKeepToTheLevelsHumanLimits) {
  constexpr Plan kPlans[] = {Plan::kCharger, Plan::kTurret, Plan::kBlindWalker};
  for (int level = kLowestLevel; level <= kHighestLevel; ++level) {
    const DocumentedLevel& limits = Documented(level);
    int checked = 0;
    const Duel duel{TestClock(level),
                    Side::Of({kPlans[static_cast<std::size_t>(level + 1) % std::size(kPlans)],
                              250'000, 250'000}),
                    Side::Bot(level)};
    const auto inspect = [&](const Recorder& r) {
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
          // A walk or a volley goes on without a look, and so does the trigger straight
          // after a reload for a level that keys through it.
          const bool throughReload = limits.keysThroughReload && action == PlayerAction::kFire &&
                                     before == PlayerAction::kReload;
          const bool goesOn =
              throughReload || (action == before && action != PlayerAction::kToggle &&
                                action != PlayerAction::kReload && action != PlayerAction::kTurn &&
                                action != PlayerAction::kPing);
          const auto after = std::upper_bound(r.shown.begin(), r.shown.end(), last->at);
          if (!goesOn) {
            ASSERT_NE(after, r.shown.end());
            EXPECT_GE(k.at, *after + limits.reaction) << "level " << level << " at " << k.at;
          }
        }
        last = k;
        ++checked;
      }
    };
    static_cast<void>(Play(duel, [&](Platform& inner, const std::function<void(Platform&)>& run) {
      Recorder recorder(inner);
      run(recorder);
      inspect(recorder);
    }));
    EXPECT_GT(checked, 20) << "level " << level << " pressed too few keys to judge";
  }
}

}  // namespace
}  // namespace fd::test
