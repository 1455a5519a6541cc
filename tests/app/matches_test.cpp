// Two whole matches played through forestduel-headless from key scripts, one won by each
// player, at several times of day so that the dice differ: who loses, the final health and
// ammunition, the shot tones, and the end screen naming loser and winner.
//
// top-wins.json: both players switch to travel mode and walk toward each other until they
// share a cell; they exchange three shots each, then player 1 empties three magazines,
// reloading between them, into player 2 at close range.
//
// bottom-wins.json: player 2 walks up to three rows below player 1 and aims up at the far
// figure; player 1 turns to face down. Both fire a magazine at the other's far figure,
// player 1 keeps pressing fire on an empty gun and never reloads, and player 2 fires
// fifteen magazines, reloading between them.

#include <gtest/gtest.h>

#include "app/program_rig.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

namespace fd::test {
namespace {

namespace fs = std::filesystem;

// The clocks the matches are played at, seconds since midnight.
const char* const kClocks[] = {"61234.5", "0", "43200", "86399.99"};

class MatchesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* program = std::getenv("FD_HEADLESS");
    const char* source = std::getenv("FD_SOURCE_DIR");
    if (source == nullptr) source = FD_SOURCE_ROOT;
    ASSERT_NE(program, nullptr) << "FD_HEADLESS is not set";
    program_ = program;
    scripts_ = fs::path(source) / "tests/app/scripts";
    dir_ = MakeScratchDir("fd-matches");
  }
  void TearDown() override { fs::remove_all(dir_); }

  struct Run {
    nlohmann::json state;
    std::vector<std::string> text;  // the 25 text rows where the run stopped
  };

  // Plays a key script at a clock, as the real game would pace it (10 us per empty poll,
  // so an idle frame lasts about 0.1 s). Without the last key, the run stops at the end
  // screen's prompt instead of ending.
  Run Play(const std::string& script, const char* clock, bool withLastKey = true) {
    nlohmann::json keys = nlohmann::json::parse(ReadFile(scripts_ / script));
    if (!withLastKey) keys.erase(keys.size() - 1);
    const fs::path keyFile = dir_ / "keys.json";
    std::ofstream(keyFile) << keys.dump();
    const int exitCode =
        RunProgram(program_,
                   {"--keys", keyFile.string(), "--clock", clock, "--poll-us", "10", "--state",
                    (dir_ / "state.json").string(), "--text", (dir_ / "out.txt").string()},
                   "", dir_ / "stderr");
    EXPECT_EQ(exitCode, 0) << ReadFile(dir_ / "stderr");
    Run run;
    run.state = nlohmann::json::parse(ReadFile(dir_ / "state.json"));
    run.text = ReadLines(dir_ / "out.txt");
    return run;
  }

  std::string program_;
  fs::path scripts_;
  fs::path dir_;
};

// Every shot fired with a cartridge sounds 50 Hz for one tick; returns how many there were.
int ShotTones(const nlohmann::json& state) {
  int n = 0;
  for (const nlohmann::json& tone : state["tones"]) {
    EXPECT_EQ(tone, (nlohmann::json{{"hz", 50}, {"ticks", 1}}));
    ++n;
  }
  return n;
}

// Cartridges left after `shots` shots from magazines of 7, reloaded only when empty.
int AmmoAfter(int shots) {
  return 6 - (shots - 1) % 7;
}

TEST_F(MatchesTest, PlayerOneWinsAtCloseRange) {
  for (const char* clock : kClocks) {
    SCOPED_TRACE(std::string("clock ") + clock);
    const Run run = Play("top-wins.json", clock);
    const nlohmann::json& s = run.state;
    EXPECT_EQ(s["phase"], "ended");
    EXPECT_EQ(s["screen"], "text");
    EXPECT_EQ(s["loser"], 2);
    const nlohmann::json& p1 = s["players"][0];
    const nlohmann::json& p2 = s["players"][1];
    // They met in the middle and saw each other's near figure.
    for (const nlohmann::json* p : {&p1, &p2}) {
      EXPECT_EQ((*p)["mapX"], 50);
      EXPECT_EQ((*p)["mapY"], 100);
      EXPECT_EQ((*p)["targetKind"], 1);
    }

    // Player 2 fired three shots, every one a near hit of 5..14.
    EXPECT_EQ(p2["ammo"], 4);
    EXPECT_GE(p1["health"], 100 - 3 * 14);
    EXPECT_LE(p1["health"], 100 - 3 * 5);
    // Player 1 fired the rest, every one a near hit, the last taking player 2 to 0 or below.
    const int shots = ShotTones(s) - 3;
    ASSERT_GE(shots, 8);  // 100 / 14, rounded up
    ASSERT_LE(shots, 20);
    EXPECT_EQ(p1["ammo"], AmmoAfter(shots));
    const int health = p2["health"];
    EXPECT_LE(health, 0);
    EXPECT_GT(health, -14);
    EXPECT_GE(health, 100 - 14 * shots);
    EXPECT_LE(health, 100 - 5 * shots);

    const Run end = Play("top-wins.json", clock, false);
    EXPECT_EQ(end.state["phase"], "end");
    ASSERT_GE(end.text.size(), 2U);
    EXPECT_EQ(end.text[0], "Player on bottom DIES!");
    EXPECT_EQ(end.text[1], "Player on top WINS!");
  }
}

TEST_F(MatchesTest, PlayerTwoWinsAtRange) {
  for (const char* clock : kClocks) {
    SCOPED_TRACE(std::string("clock ") + clock);
    const Run run = Play("bottom-wins.json", clock);
    const nlohmann::json& s = run.state;
    EXPECT_EQ(s["phase"], "ended");
    EXPECT_EQ(s["loser"], 1);
    const nlohmann::json& p1 = s["players"][0];
    const nlohmann::json& p2 = s["players"][1];
    // Three rows apart in one column, facing each other, each seeing a far figure.
    EXPECT_EQ(p1["mapY"], 80);
    EXPECT_EQ(p1["facing"], 3);
    EXPECT_EQ(p1["targetKind"], 2);
    EXPECT_EQ(p2["mapX"], 50);
    EXPECT_EQ(p2["mapY"], 83);
    EXPECT_EQ(p2["aimY"], 150);
    EXPECT_EQ(p2["targetKind"], 2);

    // Player 1 fired one magazine, every shot a far hit of 1..5; the presses on the empty
    // gun made no tone.
    EXPECT_EQ(p1["ammo"], 0);
    EXPECT_GE(p2["health"], 100 - 7 * 5);
    EXPECT_LE(p2["health"], 100 - 7 * 1);
    // Player 2 fired the rest, every one a far hit.
    const int shots = ShotTones(s) - 7;
    ASSERT_GE(shots, 20);
    ASSERT_LE(shots, 100);
    EXPECT_EQ(p2["ammo"], AmmoAfter(shots));
    const int health = p1["health"];
    EXPECT_LE(health, 0);
    EXPECT_GT(health, -5);
    EXPECT_GE(health, 100 - 5 * shots);
    EXPECT_LE(health, 100 - shots);

    const Run end = Play("bottom-wins.json", clock, false);
    EXPECT_EQ(end.state["phase"], "end");
    ASSERT_GE(end.text.size(), 2U);
    EXPECT_EQ(end.text[0], "Player on top DIES!");
    EXPECT_EQ(end.text[1], "Player on bottom WINS!");
  }
}

}  // namespace
}  // namespace fd::test
