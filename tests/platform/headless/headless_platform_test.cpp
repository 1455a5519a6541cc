#include "platform/headless/headless_platform.h"

#include <gtest/gtest.h>

#include "console/console.h"

namespace fd {
namespace {

HeadlessPlatform Make(const char* script, double clock = 43200.0, Micros pollMicros = 0) {
  return HeadlessPlatform(HeadlessPlatform::Options{ParseKeyScript(script), clock, pollMicros});
}

TEST(HeadlessPlatformTest, IdleItemsAreEmptyPollsThenTheScriptEnds) {
  HeadlessPlatform platform = Make(R"([{"idle": 1}, "k"])");
  Console console(platform);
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
  platform.TakeKeys(keyboard, KeyAsk::kPoll);
  EXPECT_EQ(keyboard.size(), 1U);
  EXPECT_EQ(keyboard.Pop()->code, 'a');
}

TEST(HeadlessPlatformTest, VirtualClockMovesOnlyByEmptyPolls) {
  HeadlessPlatform platform = Make(R"([{"idle": 1}, "x"])", 100.504, 10);
  Console console(platform);
  EXPECT_EQ(console.SecondsSinceMidnight(), 100.5F);  // rounded to hundredths
  for (int i = 0; i < 10001; ++i) (void)console.PollKey();
  EXPECT_EQ(platform.Monotonic(), 100010);
  EXPECT_EQ(console.SecondsSinceMidnight(), 100.6F);
  EXPECT_EQ(console.PollKey(), "x");  // a poll that finds a key costs nothing
  EXPECT_EQ(platform.Monotonic(), 100010);
}

TEST(HeadlessPlatformTest, FrozenClockByDefault) {
  HeadlessPlatform platform = Make(R"([{"idle": 2}])");
  Console console(platform);
  for (int i = 0; i < 20002; ++i) (void)console.PollKey();
  EXPECT_EQ(console.SecondsSinceMidnight(), 43200.0F);
}

TEST(HeadlessPlatformTest, ClockWrapsAtMidnight) {
  HeadlessPlatform platform = Make(R"([{"idle": 1}])", 86399.99, 10);
  Console console(platform);
  for (int i = 0; i < 10001; ++i) (void)console.PollKey();
  EXPECT_EQ(console.SecondsSinceMidnight(), 0.09F);
}

TEST(HeadlessPlatformTest, TonesAreRecordedAndOverAtOnce) {
  HeadlessPlatform platform = Make("[]");
  Console console(platform);
  console.PlayTone(50, 1);
  console.PlayTone(50, 1);
  ASSERT_EQ(platform.tones().size(), 2U);
  EXPECT_EQ(platform.tones()[0], (ToneRecord{50, kTickMicros}));
  EXPECT_EQ(platform.Monotonic(), 0);
}

}  // namespace
}  // namespace fd
