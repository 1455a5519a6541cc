// The replay viewer on a display that answers at once: a replay watched to its end, started
// again with Home (the title back at frame 0), paused, stepped a frame with Right, stepped
// back a frame from the end with Left and sent to its end with End shows the very pictures
// the headless replay gives at those frames, and the title says the frame, the speed, the
// pause and, only once the end is reached, the result. A decided match's replay ends on its
// end screen, Esc closes the viewer, and a replay of any length opens at once and can be
// closed while the viewer runs unseen to its end. Pace is the display's clock, so the test
// waits for nothing.

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <future>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/replays.h"
#include "platform/headless/key_script.h"
#include "replay/replay_file.h"

namespace fd {
namespace {

using Pixels = std::vector<std::uint8_t>;

Pixels Copy(const Picture& picture) {
  return {picture.pixels, picture.pixels + kScreenWidth * kScreenHeight};
}

// A display whose clock jumps to each deadline and whose person presses a key when the
// title ends with the step's words. It ends the program once the script is done, as a
// closed window does.
class Display final : public Platform {
 public:
  struct Step {
    std::string waitFor;  // a piece of the title
    KeyPress key;         // then pressed
  };
  explicit Display(std::vector<Step> steps) : steps_(std::move(steps)) {}

  void Present(const Picture& picture) override {
    shown = Copy(picture);
    background = picture.background;
    ++presents;
  }
  void TakeKeys(KeySink& sink, KeyAsk /*ask*/) override {
    if (++looks > 1'000'000) throw ProgramEnd{};  // a viewer that never got there
    if (next_ == steps_.size()) {
      if (closeWhenDone && !shown.empty()) throw ProgramEnd{};
      return;
    }
    const std::string& words = steps_[next_].waitFor;
    if (title.size() < words.size() ||
        title.compare(title.size() - words.size(), words.size(), words) != 0) {
      return;
    }
    shownAt.push_back({title, shown});
    sink.Push(steps_[next_++].key);
  }
  void WaitUntil(Micros deadline) override { now_ = std::max(now_, deadline); }
  void StartTone(int /*hz*/, Micros /*duration*/) override {}
  void StopTone() override {}
  [[nodiscard]] bool ToneSounding() override { return false; }
  [[nodiscard]] TimeOfDay LocalTime() override { return {}; }
  [[nodiscard]] Micros Monotonic() override { return now_ += 7; }

  // The titles one after another, and the one now.
  std::vector<std::string> titles;
  std::string title;
  Pixels shown;
  int background = -1;  // the colour 0 showed as in the picture last shown
  bool closeWhenDone = true;
  std::int64_t presents = 0;
  std::int64_t looks = 0;
  std::vector<std::pair<std::string, Pixels>> shownAt;  // title and picture at each press

 private:
  std::vector<Step> steps_;
  std::size_t next_ = 0;
  Micros now_ = 0;
};

// Going back re-runs from the last point kept before the frame: every 3 frames here, and
// from the start as a short replay does with the usual spacing.
class ReplayViewer : public ::testing::TestWithParam<std::int64_t> {};

TEST_P(ReplayViewer, HomeLeftAndEndShowTheRunnersPicturesOfThoseFrames) {
  replay::Replay replay;
  replay.result = "unfinished";
  replay.keys = ParseKeyScript(
      R"(["\r", "x", {"idle": 2}, "8", "c", {"idle": 1}, "6", "x", "`", {"idle": 3}, "8"])");
  replay.keyTimes = {0, 150'000, 500'000, 650'000, 900'000, 1'000'000, 1'050'000, 1'700'000};
  replay.result = "unfinished";
  // The first picture shown once each frame has run (the viewer stops on it), and the last.
  std::vector<Pixels> atFrame;
  Pixels final;
  const app::ReplayEnd whole =
      app::PlayReplay(replay, [&](const Picture& picture, Micros, std::int64_t frame) {
        if (atFrame.size() <= static_cast<std::size_t>(frame)) {
          atFrame.resize(static_cast<std::size_t>(frame) + 1);
          atFrame[static_cast<std::size_t>(frame)] = Copy(picture);
        }
        final = Copy(picture);
      });
  const std::int64_t last = whole.frames;
  ASSERT_GT(last, 8);
  // A frame that changed nothing shows the picture before it.
  for (std::size_t f = 1; f < atFrame.size(); ++f) {
    if (atFrame[f].empty()) atFrame[f] = atFrame[f - 1];
  }
  ASSERT_EQ(atFrame.size(), static_cast<std::size_t>(last) + 1);
  replay.frames = last;  // as the recorder writes it
  const std::string of = " of " + std::to_string(last);
  Display display({
      {"frame " + std::to_string(last) + of + " - 1x - end - unfinished", KeyPress::Extended(0x47)},
      {"frame 0" + of + " - 1x", KeyPress::Char(' ')},
      {"frame 0" + of + " - 1x - paused", KeyPress::Extended(0x4D)},  // one frame on
      {"frame 1" + of + " - 1x - paused", KeyPress::Char(' ')},
      {" - end - unfinished", KeyPress::Extended(0x4B)},  // one frame back
      {"frame " + std::to_string(last - 1) + of + " - 1x - paused", KeyPress::Extended(0x4F)},
      {" - end - unfinished", KeyPress::Char('z')},
  });
  const int exitCode = app::WatchReplay(
      display, replay,
      [&display](const std::string& t) {
        display.title = t;
        display.titles.push_back(t);
      },
      GetParam());
  EXPECT_EQ(exitCode, 0);
  ASSERT_EQ(display.shownAt.size(), 7U) << display.title;
  const std::size_t end = static_cast<std::size_t>(last);
  EXPECT_TRUE(display.shownAt[0].second == final) << "the end";
  EXPECT_TRUE(display.shownAt[3].second == atFrame[1]) << "Right stepped one frame";
  EXPECT_TRUE(display.shownAt[5].second == atFrame[end - 1]) << "Left went one frame back";
  EXPECT_TRUE(display.shownAt[6].second == final) << "End went to the end";
  // The result shows only in the titles of the end.
  for (const std::string& title : display.titles) {
    EXPECT_EQ(title.find("unfinished") != std::string::npos,
              title.find(" - end") != std::string::npos)
        << title;
  }
}

INSTANTIATE_TEST_SUITE_P(Kept, ReplayViewer, ::testing::Values(3, app::kCheckpointFrames));

// Watches the replay on the display; the titles go to it.
int Watch(Display& display, const replay::Replay& replay) {
  return app::WatchReplay(display, replay, [&display](const std::string& t) {
    display.title = t;
    display.titles.push_back(t);
  });
}

bool AnyTitleHas(const Display& display, const std::string& words) {
  for (const std::string& title : display.titles) {
    if (title.find(words) != std::string::npos) return true;
  }
  return false;
}

// Player 1 shoots player 2 down; the last key is the Enter that leaves the end screen.
replay::Replay TopWins() {
  std::ifstream in(std::string(FD_SOURCE_ROOT) + "/tests/app/scripts/top-wins.json");
  std::ostringstream text;
  text << in.rdbuf();
  replay::Replay replay;
  replay.keys = ParseKeyScript(text.str());
  replay.result = "top wins";
  return replay;
}

// Played to its natural end, or sent there with End from the start, a decided match ends on
// its end screen (the screen shows red) rather than on the empty text screen the Enter after
// it leaves, and the title then gives the result.
TEST(ReplayViewerEnd, ADecidedMatchEndsOnItsEndScreen) {
  const replay::Replay replay = TopWins();
  ASSERT_EQ(replay.keys.back().key, KeyPress::Char('\r'));
  for (const bool pressEnd : {false, true}) {
    std::vector<Display::Step> steps;
    if (pressEnd) steps.push_back({" - 1x", KeyPress::Extended(0x4F)});
    steps.push_back({" - end - top wins", KeyPress::Char(' ')});
    Display display(steps);
    EXPECT_EQ(Watch(display, replay), 0);
    ASSERT_FALSE(display.shownAt.empty()) << display.title;
    EXPECT_EQ(display.background, 4) << "the end screen is red; End pressed: " << pressEnd;
    for (const std::string& title : display.titles) {
      EXPECT_TRUE(title.find("wins") == std::string::npos ||
                  title.find(" - end") != std::string::npos)
          << title;
    }
  }
  // The runner's run of it ends on the same screen, shown last.
  int lastBackground = -1;
  static_cast<void>(app::PlayReplay(replay, [&](const Picture& picture, Micros, std::int64_t) {
    lastBackground = picture.background;
  }));
  EXPECT_EQ(lastBackground, 4);
}

// Esc closes the viewer at once, long before the replay's end.
TEST(ReplayViewerEnd, EscClosesTheViewer) {
  Display display({{" - 1x", KeyPress::Char(27)}});
  display.closeWhenDone = false;
  EXPECT_EQ(Watch(display, TopWins()), 0);
  EXPECT_FALSE(AnyTitleHas(display, " - end")) << display.title;
}

// Runs `run` and returns what it returned; a run still going after two minutes (a bound
// for a slow machine, far below the hours the faults tested here take) fails the test and
// ends the program, since the run cannot be stopped from outside.
int Bounded(const std::function<int()>& run, const std::string& what) {
  std::packaged_task<int()> task(run);
  std::future<int> done = task.get_future();
  std::thread runner(std::move(task));
  if (done.wait_for(std::chrono::minutes(2)) != std::future_status::ready) {
    ADD_FAILURE() << what << " was still running after two minutes";
    std::_Exit(1);
  }
  runner.join();
  return done.get();
}

replay::Replay BillionIdleFrames() {
  replay::Replay replay;
  replay.keys = ParseKeyScript(R"(["\r", {"idle": 1000000000}, "x"])");
  replay.frames = 1'000'000'001;
  replay.result = "unfinished";
  return replay;
}

// A replay that idles for a billion frames (a few hundred bytes of file) opens at once, and
// while End runs it unseen the viewer keeps looking at the display, so closing the window
// (or a SIGTERM, which the window turns into a close) ends it at once. A viewer that ran the
// replay through first, or stopped looking while it ran unseen, would take hours.
TEST(ReplayViewerEnd, AReplayOfABillionIdleFramesOpensAndClosesAtOnce) {
  const replay::Replay replay = BillionIdleFrames();
  Display display({{" - 1x", KeyPress::Extended(0x4F)}});
  EXPECT_EQ(Bounded([&] { return Watch(display, replay); }, "the viewer"), 0);
  EXPECT_FALSE(AnyTitleHas(display, " - end")) << display.title;
}

// A clip of a replay's first frames runs those frames only, not the billion after them.
TEST(ReplayViewerEnd, AClipOfTheFirstFramesRunsNoFurther) {
  const replay::Replay replay = BillionIdleFrames();
  std::int64_t lastSeen = -1;
  const int frames = Bounded(
      [&] {
        return static_cast<int>(
            app::PlayReplay(
                replay, [&](const Picture&, Micros, std::int64_t frame) { lastSeen = frame; }, 3)
                .frames);
      },
      "the clip's run");
  EXPECT_EQ(frames, 4);
  EXPECT_LE(lastSeen, 4);
}

}  // namespace
}  // namespace fd
