// The replay viewer on a display that answers at once: a replay watched to its end, started
// again with Home (the title back at frame 0), paused, stepped a frame with Right, stepped
// back a frame from the end with Left and sent to its end with End shows the very pictures
// the headless replay gives at those frames, and the title says the
// frame, the speed, the pause and the result. Pace is the display's clock, so the test waits
// for nothing.

#include <gtest/gtest.h>

#include <string>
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
// title says the time has come. It ends the program once the script is done.
class Display final : public Platform {
 public:
  struct Step {
    std::string waitFor;  // a piece of the title
    KeyPress key;         // then pressed
  };
  explicit Display(std::vector<Step> steps) : steps_(std::move(steps)) {}

  void Present(const Picture& picture) override {
    shown = Copy(picture);
    ++presents;
  }
  void TakeKeys(KeySink& sink, KeyAsk /*ask*/) override {
    if (++looks > 1'000'000) throw ProgramEnd{};  // a viewer that never got there
    if (next_ == steps_.size()) {
      if (!shown.empty()) throw ProgramEnd{};
      return;
    }
    if (title.find(steps_[next_].waitFor) == std::string::npos) return;
    shownAt.push_back({title, shown});
    sink.Push(steps_[next_++].key);
  }
  void WaitUntil(Micros deadline) override { now_ = std::max(now_, deadline); }
  void StartTone(int /*hz*/, Micros /*duration*/) override {}
  void StopTone() override {}
  [[nodiscard]] bool ToneSounding() override { return false; }
  [[nodiscard]] TimeOfDay LocalTime() override { return {}; }
  [[nodiscard]] Micros Monotonic() override { return now_ += 7; }

  std::string title;
  Pixels shown;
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
  const std::string of = " of " + std::to_string(last);
  Display display({
      {"frame " + std::to_string(last) + of + " - 1x - end - unfinished", KeyPress::Extended(0x47)},
      {"frame 0" + of + " - 1x - unfinished", KeyPress::Char(' ')},
      {"frame 0" + of + " - 1x - paused", KeyPress::Extended(0x4D)},  // one frame on
      {"frame 1" + of + " - 1x - paused", KeyPress::Char(' ')},
      {" - end - ", KeyPress::Extended(0x4B)},  // one frame back
      {"frame " + std::to_string(last - 1) + of + " - 1x - paused", KeyPress::Extended(0x4F)},
      {" - end - ", KeyPress::Char('z')},
  });
  const int exitCode = app::WatchReplay(
      display, replay, [&display](const std::string& t) { display.title = t; }, GetParam());
  EXPECT_EQ(exitCode, 0);
  ASSERT_EQ(display.shownAt.size(), 7U) << display.title;
  const std::size_t end = static_cast<std::size_t>(last);
  EXPECT_TRUE(display.shownAt[0].second == final) << "the end";
  EXPECT_TRUE(display.shownAt[3].second == atFrame[1]) << "Right stepped one frame";
  EXPECT_TRUE(display.shownAt[5].second == atFrame[end - 1]) << "Left went one frame back";
  EXPECT_TRUE(display.shownAt[6].second == final) << "End went to the end";
}

INSTANTIATE_TEST_SUITE_P(Kept, ReplayViewer, ::testing::Values(3, app::kCheckpointFrames));

}  // namespace
}  // namespace fd
