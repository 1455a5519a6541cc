#include "console/console.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/headless/headless_platform.h"

namespace fd::test {
namespace {

// One console on its own scripted platform, starting at 43200 seconds, which is noon. Members are
// built in the order they are declared, so platform must stay above console, whose constructor
// takes it.
struct Session {
  explicit Session(const std::string& script)
      : platform(HeadlessPlatform::Options{ParseKeyScript(script), 43200.0, 0}),
        console(platform) {}
  HeadlessPlatform platform;
  Console console;
};

TEST(LineReaderTest, TypedKeysGiveTheLine) {
  struct Case {
    const char* name;
    std::string script;
    std::string line;
    int beeps;
  };
  // Of these 300 characters the line keeps 255, and the other 300 - 255 = 45 are refused with a
  // beep each.
  const std::string longLine(300, 'x');
  const Case cases[] = {
      {"enter at once", R"(["\r"])", "", 0},
      {"plain", R"(["M16\r"])", "M16", 0},
      {"backspace", R"(["ab\bc\r"])", "ac", 0},
      {"backspace on empty", R"(["\b\bq\r"])", "q", 0},
      {"esc clears", R"(["abc\u001bde\r"])", "de", 0},
      {"comma inside quotes", R"(["\"a,b\"\r"])", "\"a,b\"", 0},
      {"quote in the middle", R"(["ab\"cd\r"])", "ab\"cd", 0},
      {"space after closing quote", R"(["\"ok\"  \r"])", "\"ok\"  ", 0},
      {"comma, then accepted", R"(["a,b\r", "fine\r"])", "fine", 0},
      {"text after closing quote", R"(["\"ab\"c\r", "x\r"])", "x", 0},
      {"at most 255", "[\"" + longLine + "\\r\"]", std::string(255, 'x'), 45},
      {"extended key refused", R"([{"scan": 72}, "a\t\r"])", "a", 2},
      {"idle passed over", R"([{"idle": 5}, "z\r"])", "z", 0},
      {"accented character", R"(["\u00e9\r"])", "\xe9", 0},
  };
  for (const Case& c : cases) {
    Session run(c.script);
    EXPECT_EQ(run.console.ReadLine("Player 1:"), c.line) << c.name;
    // A refused key sounds one tone, so the extended key and the tab together give 2. A refused
    // line sounds none: it is asked for again, and only the accepted answer comes back.
    EXPECT_EQ(static_cast<int>(run.platform.tones().size()), c.beeps) << c.name;
    EXPECT_EQ(run.console.screen().cursorColumn(), 1) << c.name;
  }
}

TEST(LineReaderTest, RefusedLineShowsRedoFromStartAndThePromptAgain) {
  Session run(R"(["a,b\r", "ok\r"])");
  EXPECT_EQ(run.console.ReadLine("Player 1:"), "ok");
  const Screen& s = run.console.screen();
  // The refused text stays where it was typed, with the message and the fresh prompt below it.
  // Enter on the accepted line then leaves the cursor on row 4.
  EXPECT_EQ(s.TextRow(1), "Player 1:a,b");
  EXPECT_EQ(s.TextRow(2), "Redo from start");
  EXPECT_EQ(s.TextRow(3), "Player 1:ok");
  EXPECT_EQ(s.cursorRow(), 4);
}

TEST(LineReaderTest, EchoAndErase) {
  Session run(R"(["abc\b\b", "Z\r"])");
  EXPECT_EQ(run.console.ReadLine(""), "aZ");
  // Backspace must blank the cell as well as move the cursor: Z covers the b, but a c left in
  // column 3 would make this row read aZc.
  EXPECT_EQ(run.console.screen().TextRow(1), "aZ");
}

TEST(LineReaderTest, EchoWrapsAndBackspaceComesBack) {
  const std::string eighty(80, 'w');
  // The 80 w's fill row 1 and the v lands on row 2. The first backspace removes the v, the second
  // goes back over the row's end to remove the 80th w, and Q takes column 80.
  Session run("[\"" + eighty + "v\\b\\bQ\\r\"]");
  EXPECT_EQ(run.console.ReadLine(""), std::string(79, 'w') + "Q");
  EXPECT_EQ(run.console.screen().TextRow(1), std::string(79, 'w') + "Q");
  EXPECT_EQ(run.console.screen().TextRow(2), "");
}

// Ctrl-C as a character and Ctrl-Break as a key event take the same way out. The q already waiting
// is thrown away, so it can't answer the closing message; only z does, which is why the script
// must be used up.
TEST(LineReaderTest, BreakPathDropsThePendingKeyAndAwaitsTheNext) {
  for (const char* script : {R"(["ab\u0003", "q", "z"])", R"(["ab", {"break": true}, "q", "z"])"}) {
    Session run(script);
    try {
      run.console.ReadLine("Player 1:");
      FAIL() << "the line reader returned";
    } catch (const ProgramEnd& end) {
      EXPECT_EQ(end.why, ProgramEnd::Why::kEnded) << script;
      EXPECT_EQ(end.exitCode, 0);
    }
    EXPECT_TRUE(run.platform.scriptUsedUp()) << "z was the awaited key";
    EXPECT_EQ(run.console.screen().TextRow(1), "Player 1:ab*Break*") << script;
    EXPECT_EQ(run.console.screen().TextRow(2), "Hit any key to return to system");
  }
}

// Here q is dropped as the pending key and the wait for the next one finds the script empty. The
// reason is therefore kScriptUsedUp and not kEnded, though the message is already on the screen.
TEST(LineReaderTest, BreakPathWithNothingLeftStopsTheScript) {
  Session run(R"(["\u0003", "q"])");
  try {
    run.console.ReadLine("Player 1:");
    FAIL() << "the line reader returned";
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.why, ProgramEnd::Why::kScriptUsedUp);
  }
  EXPECT_EQ(run.console.screen().TextRow(2), "Hit any key to return to system");
}

// A comma outside quotes spoils a line, and so does text other than spaces after a closing quote.
// A quote shields commas even when it opens in mid-line or is never closed; the comma in the last
// case comes after its quote has closed.
TEST(LineNeedsRedoTest, Rules) {
  const std::pair<const char*, bool> cases[] = {
      {"", false},         {"abc", false},      {"a,b", true},     {",", true},
      {"\"a,b\"", false},  {"\"a,b\" ", false}, {"\"ab\"c", true}, {"\"a\"\"b\"", true},
      {"\"open, ", false}, {"a\"b,c\"", false}, {"x\"y\",", true},
  };
  for (auto [line, redo] : cases) EXPECT_EQ(LineNeedsRedo(line), redo) << line;
}

TEST(PollKeyTest, KeysAsTheGameSeesThem) {
  Session run(R"(["z", {"scan": 59}, {"break": true}, "\u0003", "/"])");
  EXPECT_EQ(run.console.PollKey(), "z");
  // An extended key is a zero byte followed by its scan code, and 59 is the code of ';'. The
  // length is given because the zero byte would otherwise end the string at once.
  EXPECT_EQ(run.console.PollKey(), std::string("\0;", 2));
  EXPECT_EQ(run.console.PollKey(), "");  // Ctrl-Break yields nothing
  // Polled, Ctrl-C is an ordinary key for the caller to handle; it does not end the program as it
  // does in the line reader.
  EXPECT_EQ(run.console.PollKey(), "\x03");
  EXPECT_EQ(run.console.PollKey(), "/");
  EXPECT_THROW(run.console.PollKey(), ProgramEnd);
}

TEST(PollKeyTest, PollsWithinABoundAreThatManyPollsInARow) {
  struct Case {
    const char* before;  // script before the empty polls
    std::int64_t empty;  // polls that find no key
    const char* after;   // script after them
    int polls;           // the bound
    const char* key;     // what the polls find
    int made;            // polls made, the last included
  };
  // The poll that finds the key counts too: 9 empty polls put z on poll 10, just within the bound,
  // while 10 use the bound up and give an empty key. With Ctrl-Break first, z comes on poll 1 + 3
  // + 1 = 5.
  const Case cases[] = {
      {"[]", 0, R"(["z"])", 10, "z", 1},
      {"[]", 5, R"(["z"])", 10, "z", 6},
      {"[]", 9, R"(["z"])", 10, "z", 10},
      {"[]", 10, R"(["z"])", 10, "", 10},
      // A poll that finds only Ctrl-Break finds nothing, and the polls go on.
      {R"([{"break": true}])", 3, R"(["z"])", 10, "z", 5},
      {R"([{"break": true}])", 3, R"(["z"])", 4, "", 4},
      {"[]", 0, R"(["z"])", 0, "", 0},
  };
  for (const Case& c : cases) {
    std::vector<ScriptItem> script = ParseKeyScript(c.before);
    ScriptItem idle;
    idle.kind = ScriptItem::Kind::kIdle;
    idle.idlePolls = c.empty;
    script.push_back(idle);
    for (const ScriptItem& item : ParseKeyScript(c.after)) script.push_back(item);
    const std::string name = std::string(c.before) + " " + std::to_string(c.empty) + " empty " +
                             c.after + " within " + std::to_string(c.polls);
    // The same script polled one poll at a time is the oracle.
    HeadlessPlatform onePlatform(HeadlessPlatform::Options{script, 43200.0, 10});
    Console one(onePlatform);
    std::string oneByOne;
    int polls = 0;
    while (polls < c.polls && oneByOne.empty()) {
      oneByOne = one.PollKey();
      ++polls;
    }
    HeadlessPlatform withinPlatform(HeadlessPlatform::Options{script, 43200.0, 10});
    Console within(withinPlatform);
    const Console::PolledKey polled = within.PollKeyWithin(c.polls);
    EXPECT_EQ(polled.key, c.key) << name;
    EXPECT_EQ(polled.polls, c.made) << name;
    EXPECT_EQ(oneByOne, c.key) << name;
    EXPECT_EQ(polls, c.made) << name;
    // The platform's own poll count and clock must agree as well, so that a run of polls taken
    // together passes the same time as single ones.
    EXPECT_EQ(withinPlatform.polls(), onePlatform.polls()) << name;
    EXPECT_EQ(withinPlatform.Monotonic(), onePlatform.Monotonic()) << name;
  }
}

// A platform whose polls find nothing until a key is put in, counting how it is asked.
class CountingPlatform final : public Platform {
 public:
  void Present(const Picture& /*picture*/) override { ++presents; }
  void TakeKeys(KeySink& sink, KeyAsk /*ask*/) override {
    ++takes;
    if (key) sink.Push(*key);
    key.reset();
  }
  // Gives back the number of polls used: the whole run when no key is there, or 1 when the key is
  // found at the first poll. The key is handed over once and then cleared.
  int PollKeys(KeySink& sink, int polls) override {
    ++pollRuns;
    if (!key) return polls;
    sink.Push(*key);
    key.reset();
    return 1;
  }
  void WaitUntil(Micros /*deadline*/) override {}
  void StartTone(int /*hz*/, Micros /*duration*/) override {}
  void StopTone() override {}
  [[nodiscard]] bool ToneSounding() override { return false; }
  [[nodiscard]] TimeOfDay LocalTime() override { return {}; }
  [[nodiscard]] Micros Monotonic() override { return 0; }

  std::optional<KeyPress> key;
  int presents = 0, takes = 0, pollRuns = 0;
};

TEST(PollKeyTest, AnIdleRunOfPollsIsOnePlatformCall) {
  CountingPlatform platform;
  Console console(platform);
  console.ClearScreen();
  EXPECT_EQ(console.PollKeyWithin(10'001).polls, 10'001);
  EXPECT_EQ(platform.pollRuns, 1);
  EXPECT_EQ(platform.takes, 0);
  EXPECT_EQ(platform.presents, 1);  // the changed screen, once
  platform.key = KeyPress::Char('z');
  EXPECT_EQ(console.PollKeyWithin(10'001).key, "z");
  EXPECT_EQ(platform.pollRuns, 2);
  EXPECT_EQ(platform.presents, 1);  // nothing changed since
  // The line reader's blinking cursor is presented at every poll, one poll at a time.
  console.screen().ShowCursor(true);
  // A visible cursor rules out the single long call, so 3 polls make 3 takes and 3 more presents,
  // 1 + 3 = 4.
  EXPECT_EQ(console.PollKeyWithin(3).polls, 3);
  EXPECT_EQ(platform.takes, 3);
  EXPECT_EQ(platform.presents, 4);
}

TEST(ConsoleTest, EndProgramPutsBackTheTextScreen) {
  Session run("[]");
  run.console.SetGraphicsScreen();
  // Colours the whole screen, so that the 0 read at (100, 100) afterwards shows the drawing is
  // gone and not merely that nothing was there.
  run.console.FillBox(0, 0, 639, 199, 4);
  try {
    run.console.EndProgram();
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.why, ProgramEnd::Why::kEnded);
    EXPECT_EQ(end.exitCode, 0);
  }
  EXPECT_EQ(run.console.screen().kind(), ScreenKind::kText);
  EXPECT_EQ(run.console.screen().Pixel(100, 100), 0);
}

TEST(ConsoleTest, RandomDrawReseedsFromTheClock) {
  // 00:01:40.50 is 100.5 seconds after midnight.
  HeadlessPlatform platform(HeadlessPlatform::Options{{}, 100.5, 0});
  Console console(platform);
  EXPECT_EQ(console.SecondsSinceMidnight(), 100.5F);
  // With the clock fixed the draw is fixed too, so a change in how the seed or the number is
  // worked out shows up here.
  EXPECT_EQ(console.RandomDraw(640), 177);
}

// A platform whose tones last: time moves only when the console waits.
class TimedPlatform final : public Platform {
 public:
  void Present(const Picture&) override {}
  void TakeKeys(KeySink&, KeyAsk) override {}
  // A deadline already past leaves the clock alone, so time never runs backwards.
  void WaitUntil(Micros deadline) override { now = std::max(now, deadline); }
  void StartTone(int hz, Micros duration) override {
    starts.push_back({hz, now});
    endsAt = now + duration;
  }
  void StopTone() override { endsAt = now; }
  // A tone is over at the very moment it ends, so a console that waits until exactly endsAt may
  // start the next one.
  bool ToneSounding() override { return now < endsAt; }
  TimeOfDay LocalTime() override { return {}; }
  Micros Monotonic() override { return now; }

  struct Start {
    int hz;
    Micros at;
  };
  std::vector<Start> starts;
  Micros now = 0;
  Micros endsAt = 0;
};

TEST(ToneTest, ALaterToneWaitsForTheEarlierToEnd) {
  TimedPlatform platform;
  Console console(platform);
  console.PlayTone(50, 1);
  EXPECT_EQ(platform.now, 0);  // returns at once
  console.PlayTone(50, 1);
  ASSERT_EQ(platform.starts.size(), 2U);
  // The first tone lasts one tick from time 0, so the second can start only after the console has
  // waited that tick out.
  EXPECT_EQ(platform.starts[1].at, kTickMicros);
  try {
    console.EndProgram();
  } catch (const ProgramEnd&) {
  }
  // The second tone would last until two ticks while the clock stands at one, so ending the
  // program has to stop it or wait for it.
  EXPECT_FALSE(platform.ToneSounding());
}

}  // namespace
}  // namespace fd::test
