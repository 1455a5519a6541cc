// The computer opponent's results against scripted people and against itself: every goal
// cell played over 200 start clocks in both seats (the tests play other clocks), and every
// level against a player who never presses a key. Prints a Markdown table of the shares
// won, each with its share from either seat, its band and whether the band is met, then
// "name value" figure lines for scripts/bench, among them the processor time a match frame
// costs. Measures only; a missed band fails nothing.
//
//   match_bench [--clocks N]      the table (N start clocks, default 200)
//   match_bench ROW LEVEL         one cell match by match (ROW counted from 0)
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bot/duel.h"

namespace {

using fd::test::CellResult;
using fd::test::Duel;
using fd::test::GoalRow;
using fd::test::Outcome;
using fd::test::Side;

constexpr int kClocks = 200;
constexpr std::int64_t kIdleFrames = 3000;

std::string Percent(double share) {
  return std::to_string(static_cast<int>(share * 100 + 0.5)) + " %";
}

int ShowCell(int row, int level) {
  const GoalRow& goal = fd::test::kGoalRows[row];
  const std::vector<Duel> cell = fd::test::CellDuels(goal, level, kClocks, fd::test::BenchClock);
  const std::vector<Outcome> outcomes = fd::test::PlayAll(cell);
  for (std::size_t i = 0; i < cell.size(); ++i) {
    std::printf("clock %.2f, %s top: loser %d after %lld frames, health %d %d\n", cell[i].clock,
                cell[i].p1.kind == Side::Kind::kBot ? "bot" : "person", outcomes[i].loser,
                static_cast<long long>(outcomes[i].frames), outcomes[i].health[0],
                outcomes[i].health[1]);
  }
  return 0;
}

// Whether a cell meets its goal: the share in its band and, for a person, the two seats'
// shares close enough.
bool Met(const GoalRow& row, const fd::test::Band& band, const CellResult& r) {
  const double share = r.Share();
  const bool inBand = share >= band.lo - 1e-9 && share <= band.hi + 1e-9;
  if (row.kind != GoalRow::Kind::kPerson) return inBand;
  const double gap = r.TopShare() - r.BottomShare();
  return inBand && gap < fd::test::kSeatGap && -gap < fd::test::kSeatGap;
}

std::string Cell(const GoalRow& row, const fd::test::Band& band, const CellResult& r, bool ok) {
  std::string text =
      Percent(r.Share()) + " (" + std::to_string(r.wins) + "/" + std::to_string(r.matches) + "; ";
  if (row.kind != GoalRow::Kind::kSameLevel) {
    text += "top " + Percent(r.TopShare()) + ", bottom " + Percent(r.BottomShare()) + "; ";
  }
  return text + Percent(band.lo) + ".." + Percent(band.hi) + (ok ? ")" : ") **no**");
}

// Every goal cell's matches, then each level's against an idle player from both seats.
std::vector<Duel> AllDuels(int clocks) {
  std::vector<Duel> all;
  for (const GoalRow& row : fd::test::kGoalRows) {
    for (int level = 1; level <= fd::test::kGoalLevels; ++level) {
      if (row.bands[level - 1].none) continue;
      const std::vector<Duel> cell = fd::test::CellDuels(row, level, clocks, fd::test::BenchClock);
      all.insert(all.end(), cell.begin(), cell.end());
    }
  }
  for (int level = 1; level <= fd::test::kGoalLevels; ++level) {
    for (int i = 0; i < clocks; ++i) {
      const double clock = fd::test::BenchClock(i);
      all.push_back({clock, Side::Idle(), Side::Bot(level), kIdleFrames});
      all.push_back({clock, Side::Bot(level), Side::Idle(), kIdleFrames});
    }
  }
  return all;
}

// Prints the goal rows; returns the cells met and counted.
std::pair<int, int> PrintGoals(int clocks, const std::vector<Outcome>& outcomes) {
  std::printf("| Against | level 1 | level 2 | level 3 | level 4 | level 5 |\n");
  std::printf("|---|---|---|---|---|---|\n");
  int met = 0;
  int cells = 0;
  std::size_t at = 0;
  for (const GoalRow& row : fd::test::kGoalRows) {
    std::string line = std::string("| ") + row.name;
    for (int level = 1; level <= fd::test::kGoalLevels; ++level) {
      const fd::test::Band band = row.bands[level - 1];
      if (band.none) {
        line += " | ";
        continue;
      }
      const std::vector<Duel> cell = fd::test::CellDuels(row, level, clocks, fd::test::BenchClock);
      const std::vector<Outcome> got(outcomes.begin() + static_cast<long>(at),
                                     outcomes.begin() + static_cast<long>(at + cell.size()));
      at += cell.size();
      const CellResult result = fd::test::Tally(row, cell, got);
      const bool ok = Met(row, band, result);
      met += ok ? 1 : 0;
      ++cells;
      line += " | " + Cell(row, band, result, ok);
    }
    std::printf("%s |\n", line.c_str());
  }
  return {met, cells};
}

struct IdleResult {
  int wins = 0;
  std::int64_t longest = 0;  // frames
};

// Prints the idle row from the matches from `from` on; returns level 3's result.
IdleResult PrintIdle(int clocks, const std::vector<Duel>& all, const std::vector<Outcome>& outcomes,
                     std::size_t from) {
  std::string idle = "| idle player, the bot wins within " + std::to_string(kIdleFrames) +
                     " frames (longest match)";
  IdleResult level3;
  for (int level = 1; level <= fd::test::kGoalLevels; ++level) {
    IdleResult r;
    for (int j = 0; j < 2 * clocks; ++j) {
      const std::size_t i = from + static_cast<std::size_t>((level - 1) * 2 * clocks + j);
      const int bot = all[i].p1.kind == Side::Kind::kBot ? 1 : 2;
      r.wins += outcomes[i].loser == 3 - bot ? 1 : 0;
      r.longest = std::max(r.longest, outcomes[i].frames);
    }
    if (level == 3) level3 = r;
    idle += " | " + std::to_string(r.wins) + "/" + std::to_string(2 * clocks) + " (" +
            std::to_string(r.longest) + " frames)" + (r.wins == 2 * clocks ? "" : " **no**");
  }
  std::printf("%s |\n", idle.c_str());
  return level3;
}

}  // namespace

int main(int argc, char** argv) {
  int clocks = kClocks;
  if (argc == 3 && std::string_view(argv[1]) == "--clocks") {
    clocks = std::max(1, std::atoi(argv[2]));
  } else if (argc == 3) {
    return ShowCell(std::atoi(argv[1]), std::atoi(argv[2]));
  }
  const std::vector<Duel> all = AllDuels(clocks);
  const std::size_t idleFrom =
      all.size() - static_cast<std::size_t>(2 * clocks * fd::test::kGoalLevels);
  const std::clock_t started = std::clock();
  const std::vector<Outcome> outcomes = fd::test::PlayAll(all);
  const double cpuSeconds = static_cast<double>(std::clock() - started) / CLOCKS_PER_SEC;

  const auto [met, cells] = PrintGoals(clocks, outcomes);
  const IdleResult idle = PrintIdle(clocks, all, outcomes, idleFrom);
  std::int64_t frames = 0;
  for (const Outcome& o : outcomes) frames += o.frames;
  std::printf(
      "\nbot_cells %d\nbot_cells_met %d\nbot_clocks %d\nbot_idle_level3_wins %d\n"
      "bot_idle_level3_matches %d\nbot_idle_level3_longest_frames %lld\nbot_match_frames %lld\n"
      "bot_match_cpu_ns_per_frame %.1f\n",
      cells, met, clocks, idle.wins, 2 * clocks, static_cast<long long>(idle.longest),
      static_cast<long long>(frames), cpuSeconds * 1e9 / static_cast<double>(frames));
  return 0;
}
