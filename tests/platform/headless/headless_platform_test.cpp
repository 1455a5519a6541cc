#include "platform/headless/headless_platform.h"

#include <gtest/gtest.h>

#include <cmath>

#include "console/console.h"

namespace fd::test {
namespace {

HeadlessPlatform Make(const char* script, double clock = 43200.0, Micros pollMicros = 0) {
  return HeadlessPlatform(HeadlessPlatform::Options{ParseKeyScript(script), clock, pollMicros});
}

TEST(HeadlessPlatformTest, IdleItemsAreEmptyPollsThenTheScriptEnds) {
  HeadlessPlatform platform = Make(R"([{"idle": 1}, "k"])");
  Console console(platform);
  // One idle unit is 10001 empty polls, so i runs from 0 to 10000 and the next poll gets the key.
  for (int i = 0; i < 10001; ++i) ASSERT_EQ(console.PollKey(), "") << i;
  EXPECT_EQ(console.PollKey(), "k");
  try {
    (void)console.PollKey();
    FAIL() << "poll after the script";
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.why, ProgramEnd::Why::kScriptUsedUp);
  }
}

TEST(HeadlessPlatformTest, KeysArriveOneAtATime) {
  HeadlessPlatform platform = Make(R"(["abc"])");
  Keyboard keyboard;
  platform.TakeKeys(keyboard, KeyAsk::kPoll);
  // The first key is still waiting in the keyboard, so this second call must add nothing.
  platform.TakeKeys(keyboard, KeyAsk::kPoll);
  EXPECT_EQ(keyboard.size(), 1U);
  EXPECT_EQ(keyboard.Pop()->code, 'a');
}

TEST(HeadlessPlatformTest, VirtualClockMovesOnlyByEmptyPollsInWholeTicks) {
  HeadlessPlatform platform = Make(R"([{"idle": 1}, "x"])", 100.504, 10);
  Console console(platform);
  // 100.50 s falls in tick 1829, which starts at 100.4585 s.
  EXPECT_EQ(console.SecondsSinceMidnight(), 100.45F);
  for (int i = 0; i < 10001; ++i) (void)console.PollKey();
  // 10001 polls of 10 microseconds move 100.504 s to 100.60401 s; the reading is the start of that
  // tick, cut to hundredths.
  EXPECT_EQ(platform.Monotonic(), 100010);
  EXPECT_EQ(console.SecondsSinceMidnight(), 100.56F);  // tick 1831, at 100.5684 s
  EXPECT_EQ(console.PollKey(), "x");                   // a poll that finds a key costs nothing
  EXPECT_EQ(platform.Monotonic(), 100010);
}

TEST(HeadlessPlatformTest, FrozenClockByDefaultReadsTheGivenTime) {
  for (const double clock : {43200.0, 100.504, 86399.99}) {
    HeadlessPlatform platform = Make(R"([{"idle": 2}])", clock);
    Console console(platform);
    // With pollMicros at 0 the reading is rounded to hundredths, not to a tick: 100.504 gives
    // 100.50.
    const float expected = static_cast<float>(std::round(clock * 100.0) / 100.0);
    for (int i = 0; i < 20002; ++i) (void)console.PollKey();
    EXPECT_EQ(console.SecondsSinceMidnight(), expected) << clock;
  }
}

TEST(HeadlessPlatformTest, ClockWrapsAtMidnight) {
  HeadlessPlatform platform = Make(R"([{"idle": 1}])", 86399.99, 10);
  Console console(platform);
  for (int i = 0; i < 10001; ++i) (void)console.PollKey();
  EXPECT_EQ(console.SecondsSinceMidnight(), 0.05F);  // 0.09 s after midnight: tick 1
}

TEST(HeadlessPlatformTest, TonesAreRecordedAndOverAtOnce) {
  HeadlessPlatform platform = Make("[]");
  Console console(platform);
  console.PlayTone(50, 1);
  console.PlayTone(50, 1);
  ASSERT_EQ(platform.tones().size(), 2U);
  EXPECT_EQ(platform.tones()[0], (ToneRecord{50, kTickMicros}));
  // Two tones of one tick each leave the clock at zero, so playing never waits.
  EXPECT_EQ(platform.Monotonic(), 0);
}

// A run of polls in one call does what as many single polls in a row do, stopping at the
// first that leaves a key: the same polls made, keys given, virtual time and polls counted.
TEST(HeadlessPlatformTest, ARunOfPollsIsThatManySinglePolls) {
  struct Case {
    const char* script;
    bool outlast;
    int polls;
  };
  const Case cases[] = {
      {R"([{"idle": 3}, "k"])", false, 10},   // the key at the fourth poll
      {R"([{"idle": 30}, "k"])", false, 10},  // the idle item outlasts the run
      {R"([{"idle": 2}, {"idle": 2}, "k"])", false, 7},
      {R"(["a", {"idle": 1}])", false, 5},  // a key at once
      {R"([{"idle": 4}])", true, 12},       // then polls outlast the script
      {R"([])", true, 10'001},
      {R"([{"idle": 1}, "k"])", false, 0},
  };
  for (const Case& c : cases) {
    const auto make = [&c] {
      return HeadlessPlatform(
          HeadlessPlatform::Options{ParseKeyScript(c.script), 43200.0, 10, c.outlast});
    };
    HeadlessPlatform single = make();
    Keyboard singleKeys;
    int singleMade = 0;
    while (singleMade < c.polls) {
      single.TakeKeys(singleKeys, KeyAsk::kPoll);
      ++singleMade;
      if (!singleKeys.Empty()) break;
    }
    HeadlessPlatform run = make();
    Keyboard runKeys;
    EXPECT_EQ(run.PollKeys(runKeys, c.polls), singleMade) << c.script;
    EXPECT_EQ(run.Monotonic(), single.Monotonic()) << c.script;
    EXPECT_EQ(run.polls(), single.polls()) << c.script;
    EXPECT_EQ(runKeys.size(), singleKeys.size()) << c.script;
    if (!singleKeys.Empty()) {
      EXPECT_EQ(runKeys.Pop(), singleKeys.Pop()) << c.script;
    }
  }
}

}  // namespace
}  // namespace fd::test
