// The computer opponent's results against scripted people and against itself: every goal
// cell played over 40 start clocks in both seats, and level 3 against a player who never
// presses a key. Prints a Markdown table of the shares won, each with its band and whether
// the band is met, then "name value" figure lines for scripts/bench. Measures only; a missed
// band fails nothing.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bot/duel.h"

namespace {

constexpr int kClocks = 40;
constexpr std::int64_t kIdleFrames = 3000;

std::string Percent(double share) {
  return std::to_string(static_cast<int>(share * 100 + 0.5)) + " %";
}

// One cell match by match ("match_bench ROW LEVEL", ROW counted from 0): who lost when.
int ShowCell(int row, int level) {
  const fd::test::GoalRow& goal = fd::test::kGoalRows[row];
  const std::vector<fd::test::Duel> cell = fd::test::CellDuels(goal, level, kClocks);
  const std::vector<fd::test::Outcome> outcomes = fd::test::PlayAll(cell);
  for (std::size_t i = 0; i < cell.size(); ++i) {
    std::printf("clock %.1f, %s top: loser %d after %lld frames, health %d %d\n", cell[i].clock,
                cell[i].p1.kind == fd::test::Side::Kind::kBot ? "bot" : "person", outcomes[i].loser,
                static_cast<long long>(outcomes[i].frames), outcomes[i].health[0],
                outcomes[i].health[1]);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3) return ShowCell(std::atoi(argv[1]), std::atoi(argv[2]));
  using fd::test::GoalRow;
  std::vector<fd::test::Duel> all;
  for (const GoalRow& row : fd::test::kGoalRows) {
    for (int level = 1; level <= 3; ++level) {
      const std::vector<fd::test::Duel> cell = fd::test::CellDuels(row, level, kClocks);
      all.insert(all.end(), cell.begin(), cell.end());
    }
  }
  const std::size_t idleFrom = all.size();
  for (int i = 0; i < kClocks; ++i) {
    all.push_back(
        {fd::test::StartClock(i), fd::test::Side::Idle(), fd::test::Side::Bot(3), kIdleFrames});
    all.push_back(
        {fd::test::StartClock(i), fd::test::Side::Bot(3), fd::test::Side::Idle(), kIdleFrames});
  }
  const std::vector<fd::test::Outcome> outcomes = fd::test::PlayAll(all);

  std::printf("| Against | level 1 | level 2 | level 3 |\n|---|---|---|---|\n");
  int met = 0;
  int cells = 0;
  std::string figures;
  std::size_t at = 0;
  for (const GoalRow& row : fd::test::kGoalRows) {
    std::string line = std::string("| ") + row.name + (row.botAgainstBot ? "" : ", person wins");
    for (int level = 1; level <= 3; ++level) {
      const std::vector<fd::test::Duel> cell = fd::test::CellDuels(row, level, kClocks);
      const std::vector<fd::test::Outcome> got(
          outcomes.begin() + static_cast<long>(at),
          outcomes.begin() + static_cast<long>(at + cell.size()));
      at += cell.size();
      const int wins = fd::test::Wins(row, cell, got);
      const double share = static_cast<double>(wins) / static_cast<double>(cell.size());
      const fd::test::Band band = row.bands[level - 1];
      const bool ok = share >= band.lo - 1e-9 && share <= band.hi + 1e-9;
      met += ok ? 1 : 0;
      ++cells;
      line += " | " + Percent(share) + " (" + std::to_string(wins) + "/" +
              std::to_string(cell.size()) + "; " + Percent(band.lo) + ".." + Percent(band.hi) +
              (ok ? ")" : ") **no**");
    }
    std::printf("%s |\n", line.c_str());
  }
  std::int64_t longest = 0;
  int idleWins = 0;
  for (std::size_t i = idleFrom; i < all.size(); ++i) {
    const int bot = all[i].p1.kind == fd::test::Side::Kind::kBot ? 1 : 2;
    if (outcomes[i].loser == 3 - bot) ++idleWins;
    longest = std::max(longest, outcomes[i].frames);
  }
  std::printf(
      "| idle player, level 3 wins within %lld frames | | | %d/%d, longest %lld frames%s |\n",
      static_cast<long long>(kIdleFrames), idleWins, 2 * kClocks, static_cast<long long>(longest),
      idleWins == 2 * kClocks ? "" : " **no**");
  std::printf(
      "\nbot_cells %d\nbot_cells_met %d\nbot_idle_level3_wins %d\nbot_idle_level3_matches %d\n"
      "bot_idle_level3_longest_frames %lld\n",
      cells, met, idleWins, 2 * kClocks, static_cast<long long>(longest));
  return 0;
}
