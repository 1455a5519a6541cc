/*
 * Sets up and plays headless matches between bots, scripted people and idle seats, and tallies the
 * results. Play stacks the opponents and then any people in front of the platform, and runs the
 * game through the outermost layer, or hands both to the caller's front. PlayAll spreads
 * independent matches over threads, and CellDuels and Wins build and score one goal cell, matching
 * duels to outcomes by index.
 */
#include "bot/duel.h"

#include <algorithm>
#include <atomic>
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
constexpr Micros kPoll = 10;
}  // namespace

double StartClock(int i) {
  // Index 40 gives 84492 seconds, still within the day's 86400; index 41 would pass midnight.
  return 1000.0 + 2087.3 * i;
}

Outcome Play(const Duel& duel, const Front& front) {
  std::vector<app::BotSeat> bots;
  if (duel.p1.kind == Side::Kind::kBot) bots.push_back({1, duel.p1.level});
  if (duel.p2.kind == Side::Kind::kBot) bots.push_back({2, duel.p2.level});
  // Without a bot at player 1, the keyboard answers the opening prompt with Enter.
  const char* script = duel.p1.kind == Side::Kind::kBot ? "[]" : R"(["\r"])";
  HeadlessPlatform platform(
      HeadlessPlatform::Options{ParseKeyScript(script), duel.clock, kPoll, true});
  const Match* match = nullptr;
  // The callback holds match by reference because the game does not exist yet: run must set the
  // pointer before a frame count is asked for.
  app::RunnerOpponents opponents(platform, kPlayerKeys, bots, duel.maxFrames,
                                 [&match] { return match->frames(); });
  Platform* seat = &opponents.platform();
  std::vector<std::unique_ptr<ScriptedPerson>> people;
  for (int player = 1; player <= 2; ++player) {
    const Side& side = player == 1 ? duel.p1 : duel.p2;
    if (side.kind != Side::Kind::kPerson) continue;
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
    // Results are copied here because game is destroyed when run returns. If both healths are at
    // or below zero, player 1 is named the loser.
    out.frames = game.frames();
    out.health[0] = game.state().player(1).health;
    out.health[1] = game.state().player(2).health;
    if (game.state().player(1).health <= 0) {
      out.loser = 1;
    } else if (game.state().player(2).health <= 0) {
      out.loser = 2;
    }
  };
  if (front) {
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
  for (unsigned t = 0; t < std::max(1U, std::thread::hardware_concurrency()); ++t) {
    threads.emplace_back([&] {
      // The atomic counter hands each index to one thread, so no two write the same slot.
      for (std::size_t j = next++; j < duels.size(); j = next++) outcomes[j] = Play(duels[j]);
    });
  }
  for (std::thread& t : threads) t.join();
  return outcomes;
}

std::vector<Duel> CellDuels(const GoalRow& row, int level, int clocks) {
  std::vector<Duel> duels;
  for (int i = 0; i < clocks; ++i) {
    if (row.botAgainstBot) {
      duels.push_back({StartClock(i), Side::Bot(level), Side::Bot(level)});
    } else {
      duels.push_back({StartClock(i), Side::Of(row.person), Side::Bot(level)});
      duels.push_back({StartClock(i), Side::Bot(level), Side::Of(row.person)});
    }
  }
  return duels;
}

int Wins(const GoalRow& row, const std::vector<Duel>& duels, const std::vector<Outcome>& outcomes) {
  int wins = 0;
  for (std::size_t i = 0; i < duels.size(); ++i) {
    // With the person in seat 2, counted is 2 and only loser 1 is a win; loser 0 is a win for
    // neither side.
    const int counted = row.botAgainstBot || duels[i].p1.kind == Side::Kind::kPerson ? 1 : 2;
    if (outcomes[i].loser == 3 - counted) ++wins;
  }
  return wins;
}

}  // namespace fd::test
