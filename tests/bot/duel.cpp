/*
 * Turns one cell of the goals into a list of duels, plays them on several threads and counts the
 * wins. CellDuels makes the list, PlayAll runs Play on each entry, and Tally pairs duels with
 * outcomes by index, so both vectors must keep the same order. Each call of Play builds its own
 * platform, opponents, people and match.
 */
#include "bot/duel.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <thread>

#include "app/computer_opponent.h"
#include "app/game_keys.h"
#include "console/console.h"
#include "game/match.h"
#include "platform/headless/headless_platform.h"
#include "platform/headless/key_script.h"

namespace fd::test {

namespace {
// Must equal kPollCost in people.cpp: ScriptedPerson::PollKeys divides by that to work out how
// many polls it can pass on in one call.
constexpr Micros kPoll = 10;
}  // namespace

// The tests' clocks fall on tenths of a second, the bench's halfway between two hundredths
// of one tenth and the next (x.x5), so the two sets never share a clock.
double TestClock(int i) {
  // Wraps at midnight: i = 40 gives 84492.0, while i = 41 reaches 86579.3 and comes out as 179.3.
  return std::fmod(1000.0 + 2087.3 * i, 86400.0);
}
double BenchClock(int i) {
  return std::fmod(123.45 + 431.7 * i, 86400.0);
}

Outcome Play(const Duel& duel, const Front& front) {
  std::vector<app::BotSeat> bots;
  if (duel.p1.kind == Side::Kind::kBot) bots.push_back({1, duel.p1.level});
  if (duel.p2.kind == Side::Kind::kBot) bots.push_back({2, duel.p2.level});
  // Without a bot at player 1, the keyboard answers the opening prompt with Enter.
  const char* script = duel.p1.kind == Side::Kind::kBot ? "[]" : R"(["\r"])";
  HeadlessPlatform platform(
      HeadlessPlatform::Options{ParseKeyScript(script), duel.clock, kPoll, true});
  // The opponents are built before the match exists, so their frame counter reads through this
  // pointer. It is null until run sets it, just before RunMatch.
  const Match* match = nullptr;
  app::RunnerOpponents opponents(platform, kPlayerKeys, bots, duel.maxFrames,
                                 [&match] { return match->frames(); });
  Platform* seat = &opponents.platform();
  std::vector<std::unique_ptr<ScriptedPerson>> people;
  for (int player = 1; player <= 2; ++player) {
    const Side& side = player == 1 ? duel.p1 : duel.p2;
    if (side.kind != Side::Kind::kPerson) continue;
    // Each person wraps the seat built so far, so the opponents stay innermost and the last person
    // added is what the game calls. The unique_ptr keeps each address fixed when the vector grows.
    people.push_back(std::make_unique<ScriptedPerson>(*seat, kPlayerKeys, player, side.person));
    seat = people.back().get();
  }
  Outcome out;
  const auto run = [&](Platform& outer) {
    Console console(outer);
    Match game(console);
    match = &game;
    try {
      game.RunMatch();
    } catch (const ProgramEnd&) {
    }
    out.frames = game.frames();
    out.health[0] = game.state().player(1).health;
    out.health[1] = game.state().player(2).health;
    // Player 1 is checked first, so if both are at zero or below, player 1 is the loser.
    if (game.state().player(1).health <= 0) {
      out.loser = 1;
    } else if (game.state().player(2).health <= 0) {
      out.loser = 2;
    }
  };
  if (front) {
    // The match is played only if the front calls run; otherwise the outcome keeps its defaults.
    front(*seat, run);
  } else {
    run(*seat);
  }
  return out;
}

std::vector<Outcome> PlayAll(const std::vector<Duel>& duels) {
  std::vector<Outcome> outcomes(duels.size());
  std::atomic<std::size_t> next{0};
  std::vector<std::thread> threads;
  unsigned jobs = std::max(1U, std::thread::hardware_concurrency());
  // Text that atoi reads as zero or less leaves the count at one thread a core.
  if (const char* given = std::getenv("FD_JOBS"); given != nullptr && std::atoi(given) > 0) {
    jobs = static_cast<unsigned>(std::atoi(given));
  }
  for (unsigned t = 0; t < jobs; ++t) {
    threads.emplace_back([&] {
      // The atomic counter gives each index to one thread, which writes only that element, so the
      // outcomes need no lock.
      for (std::size_t j = next++; j < duels.size(); j = next++) outcomes[j] = Play(duels[j]);
    });
  }
  for (std::thread& t : threads) t.join();
  return outcomes;
}

std::vector<Duel> CellDuels(const GoalRow& row, int level, int clocks, Clocks clock) {
  std::vector<Duel> duels;
  for (int i = 0; i < clocks; ++i) {
    const double at = clock(i);
    switch (row.kind) {
      case GoalRow::Kind::kSameLevel:
        duels.push_back({at, Side::Bot(level), Side::Bot(level)});
        break;
      case GoalRow::Kind::kLevelBelow:
        // At level 1 this would seat a level 0 bot, so callers must pass over the cell marked
        // none.
        duels.push_back({at, Side::Bot(level), Side::Bot(level - 1)});
        duels.push_back({at, Side::Bot(level - 1), Side::Bot(level)});
        break;
      case GoalRow::Kind::kPerson:
        duels.push_back({at, Side::Of(row.person), Side::Bot(level)});
        duels.push_back({at, Side::Bot(level), Side::Of(row.person)});
        break;
    }
  }
  return duels;
}

namespace {
double Ratio(int wins, int matches) {
  return matches > 0 ? static_cast<double>(wins) / matches : 0.0;
}
}  // namespace

double CellResult::Share() const {
  return Ratio(wins, matches);
}
double CellResult::TopShare() const {
  return Ratio(topWins, topMatches);
}
double CellResult::BottomShare() const {
  return Ratio(bottomWins, bottomMatches);
}

CellResult Tally(const GoalRow& row, const std::vector<Duel>& duels,
                 const std::vector<Outcome>& outcomes) {
  CellResult result;
  for (std::size_t i = 0; i < duels.size(); ++i) {
    // The player whose wins count: the top seat for bots of one level, else the person or
    // the higher level, wherever it sits.
    int counted = 1;
    if (row.kind == GoalRow::Kind::kPerson) {
      counted = duels[i].p1.kind == Side::Kind::kPerson ? 1 : 2;
    } else if (row.kind == GoalRow::Kind::kLevelBelow) {
      counted = duels[i].p1.level > duels[i].p2.level ? 1 : 2;
    }
    // 3 - counted is the other seat. A match with loser 0 is no win but still adds to the matches,
    // so it lowers the share.
    const int won = outcomes[i].loser == 3 - counted ? 1 : 0;
    result.wins += won;
    ++result.matches;
    (counted == 1 ? result.topWins : result.bottomWins) += won;
    ++(counted == 1 ? result.topMatches : result.bottomMatches);
  }
  return result;
}

}  // namespace fd::test
