// The match as a function of its timeline of keys: run to a frame from any point it kept,
// it is the very match a straight run from the start gives there (state and screen), and a
// long match keeps no more points than the most allowed, their spacing doubling as it goes.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/match_timeline.h"
#include "platform/headless/key_script.h"
#include "replay/replay_file.h"
#include "replay/replay_keys.h"

namespace fd {
namespace {

// Two people walk the forest: a crosshair pushed out of the view every few frames steps
// across the map and draws a new forest; every other frame finds no key.
std::shared_ptr<const replay::Replay> Walk(int steps) {
  std::string keys = R"(["\r")";
  for (int i = 0; i < steps; ++i) keys += R"(, "c", {"idle": 1}, "6", "a", {"idle": 2})";
  auto replay = std::make_shared<replay::Replay>();
  replay->keys = ParseKeyScript(keys + "]");
  return replay;
}

// Every field of the state, the key as its characters, and every pixel.
struct Seen {
  std::vector<int> state;
  std::vector<std::uint8_t> pixels;
};

Seen Look(app::MatchTimeline& timeline) {
  const MatchState& s = timeline.match().state();
  Seen seen;
  for (int player : {1, 2}) {
    ForEachField(s.player(player),
                 [&seen](const char*, std::int16_t v) { seen.state.push_back(v); });
  }
  seen.state.push_back(s.confront);
  for (const char c : s.key) seen.state.push_back(c);
  const Picture picture = timeline.console().screen().picture();
  seen.pixels.assign(picture.pixels, picture.pixels + kScreenWidth * kScreenHeight);
  return seen;
}

// A straight run from the start to `frame`.
Seen StraightTo(const std::shared_ptr<const replay::Replay>& replay, std::int64_t frame) {
  replay::ReplayKeys keys(replay);
  app::MatchTimeline timeline(keys, keys, app::MatchTimeline::kFirstSpacing, 0);
  timeline.Run(frame);
  return Look(timeline);
}

TEST(MatchTimeline, KeepsFewPointsAndRunsFromEachToTheSameMatch) {
  const auto replay = Walk(200);
  replay::ReplayKeys keys(replay);
  app::MatchTimeline timeline(keys, keys, 3, 4);
  EXPECT_THROW(timeline.Run(), ProgramEnd);  // the keys are used up
  const std::int64_t last = timeline.match().frames();
  ASSERT_GT(last, 800);
  // 4 points at most; spaced 3, 6, 12... frames, wide enough to span the match.
  EXPECT_LE(timeline.points(), 4U);
  EXPECT_GE(timeline.spacing() * 4, last - 2 * timeline.spacing());
  for (const std::int64_t to :
       {std::int64_t{1}, std::int64_t{7}, std::int64_t{250}, last / 2 + 1, last - 1}) {
    const std::int64_t from = timeline.StartFrom(to);
    EXPECT_LE(from, to);
    EXPECT_GE(from, to - 2 * timeline.spacing()) << to;
    timeline.Run(to);
    const Seen run = Look(timeline);
    const Seen straight = StraightTo(replay, to);
    EXPECT_EQ(timeline.match().frames(), to);
    EXPECT_EQ(run.state, straight.state) << "frame " << to;
    EXPECT_TRUE(run.pixels == straight.pixels) << "frame " << to;
  }
}

}  // namespace
}  // namespace fd
