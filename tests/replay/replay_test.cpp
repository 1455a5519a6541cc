// Replays in process: matches recorded on a platform that behaves like the window (keys that
// come in the middle of a frame or several at once, a clock that jitters, tones the game
// must wait for, a time of day of its own) play again to the same state and picture, with
// two players and against the computer. Then the file's own checks, and the folder that
// keeps the newest replays.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "app/computer_opponent.h"
#include "app/game_keys.h"
#include "app/program_rig.h"
#include "app/replay_files.h"
#include "app/replays.h"
#include "console/console.h"
#include "game/match.h"
#include "platform/headless/key_script.h"
#include "platform/pc_clock.h"
#include "replay/replay_file.h"
#include "replay/replay_folder.h"
#include "replay/replay_recorder.h"

namespace fd {
namespace {

namespace fs = std::filesystem;

// Keys come as a person's would: in bursts of one to three, at any poll of a frame or after
// idle frames; each poll and picture costs an uneven time; a tone sounds for its length, so
// a shot soon after another waits for it and takes keys meanwhile; the time of day runs at
// its own rate. The run ends some idle frames after the keys are used up.
class WindowLike final : public Platform {
 public:
  WindowLike(std::vector<ScriptItem> keys, unsigned seed) : keys_(std::move(keys)), rng_(seed) {
    NextGap();
  }

  void Present(const Picture& /*picture*/) override { now_ += 2000 + Draw(3000); }
  void TakeKeys(KeySink& sink, KeyAsk ask) override {
    if (ask == KeyAsk::kPoll) now_ += 8 + Draw(5);
    if (next_ >= keys_.size()) {
      if (ask == KeyAsk::kLine || ++pollsAfter_ > 40'000) {
        throw ProgramEnd{ProgramEnd::Why::kScriptUsedUp, 0};
      }
      return;
    }
    if (ask == KeyAsk::kLine || (ask == KeyAsk::kPassive && Draw(2) == 0) || --gap_ <= 0) {
      const int burst = ask == KeyAsk::kLine ? 1 : 1 + Draw(3);
      for (int i = 0; i < burst && next_ < keys_.size(); ++i) {
        while (next_ < keys_.size() && keys_[next_].kind == ScriptItem::Kind::kIdle) ++next_;
        if (next_ < keys_.size()) sink.Push(keys_[next_++].key);
      }
      NextGap();
    }
  }
  void WaitUntil(Micros deadline) override { now_ = std::max(now_, deadline); }
  void StartTone(int hz, Micros duration) override {
    tones_.push_back({hz, duration});
    toneEnds_ = now_ + duration;
  }
  void StopTone() override { toneEnds_ = 0; }
  [[nodiscard]] bool ToneSounding() override { return now_ < toneEnds_; }
  [[nodiscard]] TimeOfDay LocalTime() override { return PcClockTime(3'600'000'000 + now_ * 3); }
  [[nodiscard]] Micros Monotonic() override { return now_; }

  [[nodiscard]] const std::vector<ToneRecord>& tones() const { return tones_; }

 private:
  int Draw(int n) { return static_cast<int>(rng_() % static_cast<unsigned>(n)); }
  void NextGap() { gap_ = Draw(4) == 0 ? 25'000 + Draw(20'000) : 1 + Draw(9'000); }

  std::vector<ScriptItem> keys_;
  std::size_t next_ = 0;
  std::mt19937 rng_;
  std::int64_t gap_ = 0;
  std::int64_t pollsAfter_ = 0;
  Micros now_ = 0;
  Micros toneEnds_ = 0;
  std::vector<ToneRecord> tones_;
};

// What a match ended with: every player field, the confront flag, frames, tones, pixels.
struct Ending {
  std::vector<std::int16_t> fields;
  std::int64_t frames = 0;
  std::vector<ToneRecord> tones;
  std::vector<std::uint8_t> pixels;
  bool operator==(const Ending&) const = default;
};

Ending EndOf(const Match& match, const Console& console, std::vector<ToneRecord> tones) {
  Ending out;
  for (int n = 1; n <= 2; ++n) {
    ForEachField(match.state().player(n),
                 [&out](const char*, std::int16_t value) { out.fields.push_back(value); });
  }
  out.fields.push_back(match.state().confront);
  out.frames = match.frames();
  out.tones = std::move(tones);
  const Picture picture = console.screen().picture();
  out.pixels.assign(picture.pixels, picture.pixels + kScreenWidth * kScreenHeight);
  out.pixels.push_back(picture.background);
  return out;
}

std::vector<ScriptItem> ScriptFile(const std::string& name) {
  return ParseKeyScript(test::ReadFile(fs::path(FD_SOURCE_ROOT) / "tests/app/scripts" / name));
}

struct RecordCase {
  const char* name;
  const char* script;
  int computerLevel;  // 0: two players at one keyboard
  unsigned seed;
};

class RecordedMatch : public ::testing::TestWithParam<RecordCase> {};

TEST_P(RecordedMatch, ReplaysToTheSameStateAndPicture) {
  const RecordCase& c = GetParam();
  WindowLike window(ScriptFile(c.script), c.seed);
  app::VsComputer computer(window, kPlayerKeys, c.computerLevel > 0 ? c.computerLevel : 1);
  Platform& front = c.computerLevel > 0 ? computer.platform() : static_cast<Platform&>(window);
  replay::ReplayRecorder recorder(front, {});
  Console console(recorder);
  Match match(console);
  try {
    match.RunMatch();
  } catch (const ProgramEnd&) {
  }
  const std::vector<replay::Seat> seats = {
      {},
      c.computerLevel > 0 ? replay::Seat{replay::Seat::Who::kComputer, c.computerLevel}
                          : replay::Seat{}};
  const replay::Replay recorded = app::FinishReplay(recorder, match, seats, false);
  const Ending played = EndOf(match, console, window.tones());
  ASSERT_GT(played.frames, 20) << "the match ran";

  // Through the file's text, as the program reads it back.
  const replay::Replay read = replay::ParseReplay(replay::ReplayJson(recorded));
  EXPECT_EQ(read.seats, seats);
  EXPECT_EQ(read.frames, played.frames);
  HeadlessPlatform headless(app::ReplayOptions(read));
  headless.SetKeyTimes(read.keyTimes);
  Console again(headless);
  Match replayed(again);
  try {
    replayed.RunMatch();
  } catch (const ProgramEnd&) {
  }
  const Ending ending = EndOf(replayed, again, headless.tones());
  EXPECT_EQ(ending.fields, played.fields);
  EXPECT_EQ(ending.frames, played.frames);
  EXPECT_EQ(ending.tones.size(), played.tones.size());
  EXPECT_TRUE(ending == played) << "the same tones and the same last picture";
  EXPECT_EQ(app::MatchResult(replayed), read.result);
}

INSTANTIATE_TEST_SUITE_P(
    Matches, RecordedMatch,
    ::testing::Values(RecordCase{"TwoPlayersTopWins", "top-wins.json", 0, 1},
                      RecordCase{"TwoPlayersBottomWins", "bottom-wins.json", 0, 2},
                      RecordCase{"AgainstTheComputer", "top-wins.json", 3, 3},
                      RecordCase{"AgainstTheBeginner", "bottom-wins.json", 1, 4},
                      RecordCase{"AgainstTheBest", "top-wins.json", 5, 5}),
    [](const ::testing::TestParamInfo<RecordCase>& each) { return each.param.name; });

TEST(ReplayFile, RefusesWhatItCannotPlayInOneLine) {
  replay::Replay good;
  good.keys = ParseKeyScript(R"(["\r", {"idle": 2}, "x", {"scan": 72}])");
  good.keyTimes = {0, 250'000, 300'000};
  good.result = "unfinished";
  const std::string text = replay::ReplayJson(good);
  ASSERT_EQ(replay::ParseReplay(text).keys.size(), good.keys.size());
  auto with = [&](const std::string& from, const std::string& to) {
    std::string out = text;
    const std::size_t at = out.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return out.replace(at, from.size(), to);
  };
  const struct {
    std::string text;
    std::string says;
  } cases[] = {
      {"{\"format\": ", "not a replay: the file is not JSON"},
      {"[\"\\r\"]", "not a replay: the file is JSON but not a forestduel replay"},
      {with("\"version\": 1", "\"version\": 2"), "format version 2; this program plays version 1"},
      {with("\"version\": 1", "\"version\": \"1\""), "\"version\" is not a whole number"},
      {with("\"x\"", "{\"scan\": 300}"), "keys do not parse: key script element 2"},
      {with("\"x\"", "\"\""), "\"times\" is not a list of one time for each key"},
      {with("250000", "350000"), "times\" are not whole microseconds that never go back"},
      {with("\"clock\": 43200.0", "\"clock\": 86400"), "\"clock\" is not seconds since midnight"},
      {with("\"local\"", "\"martian\""), "names someone other than"},
      {with("\"local\"", "\"computer 6\""), "names someone other than"},
      {with("\"pollMicros\": 10,", ""), "the replay has no \"pollMicros\""},
  };
  for (const auto& c : cases) {
    try {
      static_cast<void>(replay::ParseReplay(c.text));
      ADD_FAILURE() << "read: " << c.text;
    } catch (const replay::ReplayError& e) {
      const std::string said = e.what();
      EXPECT_NE(said.find(c.says), std::string::npos) << said;
      EXPECT_EQ(said.find('\n'), std::string::npos) << said;
    }
  }
}

TEST(ReplayFolder, KeepsTheNewestAndNothingElseGoes) {
  const fs::path dir = test::MakeScratchDir("replay-folder");
  for (int i = 0; i < 103; ++i) {
    char name[40];
    std::snprintf(name, sizeof name, "2020-01-01_00-%02d-%02d.json", i / 60, i % 60);
    test::WriteFile(dir / name, "{}");
  }
  test::WriteFile(dir / "2020-01-01_00-00-00-2.json", "{}");  // the second of its second
  test::WriteFile(dir / "notes.json", "mine");
  test::WriteFile(dir / "2019-01-01_00-00-00.gif", "a clip");
  std::string error;
  const auto saved = replay::SaveReplay(dir, replay::Replay{}, &error);
  ASSERT_TRUE(saved) << error;
  std::size_t replays = 0;
  for (const auto& entry : fs::directory_iterator(dir)) {
    replays += entry.path().extension() == ".json" && entry.path().filename() != "notes.json";
  }
  EXPECT_EQ(replays, replay::kKept);
  EXPECT_TRUE(fs::exists(*saved));
  EXPECT_TRUE(fs::exists(dir / "notes.json"));
  EXPECT_TRUE(fs::exists(dir / "2019-01-01_00-00-00.gif"));
  // The oldest went, the "-2" of the oldest second after its first.
  EXPECT_FALSE(fs::exists(dir / "2020-01-01_00-00-00.json"));
  EXPECT_FALSE(fs::exists(dir / "2020-01-01_00-00-00-2.json"));
  EXPECT_FALSE(fs::exists(dir / "2020-01-01_00-00-03.json"));
  EXPECT_TRUE(fs::exists(dir / "2020-01-01_00-00-04.json"));
  fs::remove_all(dir);
}

}  // namespace
}  // namespace fd
