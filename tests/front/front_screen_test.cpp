/*
 * Plays scripted keys into the front screen on the headless platform and checks the choice that
 * comes back, the text rows left on the screen and the settings saved. Small helpers build the key
 * lists. The fixture then either runs until the screen returns a choice, or runs until the keys
 * are used up and reads what was drawn. One screen serves a whole test, so its last choice, its
 * settings and the lists filled by its callbacks carry over from one run to the next. Pasting has
 * a platform wrapper of its own, which steps in between two scripted keys.
 */
#include "front/front_screen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/headless/headless_platform.h"
#include "platform/platform_wrapper.h"

#include "front/key_table.h"

namespace fd::front {
namespace {

using What = FrontChoice::What;

std::vector<ScriptItem> Keys(const std::vector<KeyPress>& keys) {
  std::vector<ScriptItem> items;
  for (const KeyPress& key : keys) items.push_back({ScriptItem::Kind::kKey, key, 0, {}});
  return items;
}

// One key press a character, '\r' standing for Enter. The cast keeps a code above 127 from going
// through a negative char.
std::vector<ScriptItem> Typed(const std::string& text) {
  std::vector<KeyPress> keys;
  for (const char c : text) keys.push_back(KeyPress::Char(static_cast<std::uint8_t>(c)));
  return Keys(keys);
}

// The keys of `first`, then those of `then`.
std::vector<ScriptItem> Then(std::vector<ScriptItem> first, const std::vector<ScriptItem>& then) {
  // `first` is the function's own copy, so the caller's list stays as it was and calls can nest:
  // Then(Then(a, b), c) gives the keys of a, b, c.
  first.insert(first.end(), then.begin(), then.end());
  return first;
}

const KeyPress kEnter = KeyPress::Char('\r');
const KeyPress kEsc = KeyPress::Char(27);
// The arrows and F1 have no character, so they are given by their PC scan codes.
const KeyPress kDown = KeyPress::Extended(80);
const KeyPress kLeft = KeyPress::Extended(75);
const KeyPress kF1 = KeyPress::Extended(59);

// A front screen on the headless platform with five levels, the third the default, and
// two kept replays; the settings it saves are kept in `saved`.
class FrontScreenTest : public ::testing::Test {
 protected:
  // Members are built in the order they are declared: platform_ must come before screen_, which
  // uses it. MakeSetup runs before saved_ and shown_ exist, so it may only capture `this`; the
  // callbacks may touch the lists once the whole fixture is built.
  FrontScreenTest() : platform_(HeadlessPlatform::Options{}), screen_(platform_, MakeSetup()) {}

  FrontSetup MakeSetup() {
    FrontSetup setup;
    setup.lowestLevel = 1;
    setup.highestLevel = 5;
    setup.defaultLevel = 3;
    // Newest first, the order the list is expected to show them in.
    setup.replays = {"2027-01-02 22:00  you - computer 3  top wins  151 frames",
                     "2027-01-01 10:00  two players  bottom wins  900 frames"};
    setup.settings = DefaultSettings(GameKeyTable());
    // The same table as the starting settings, so a test of the reset has to change a key first
    // for the reset to show.
    setup.originalKeys = GameKeyTable();
    // push_back copies the settings, so each entry stays as it was at its save, whatever changes
    // afterwards.
    setup.saved = [this](const Settings& settings) { saved_.push_back(settings); };
    setup.shown = [this](const std::string& what) { shown_.push_back(what); };
    return setup;
  }

  // The keys must lead to a choice. If they run out first, Run throws ProgramEnd and the test
  // fails.
  FrontChoice RunWith(const std::vector<ScriptItem>& keys,
                      const std::optional<LastMatch>& last = std::nullopt) {
    platform_.AddKeys(keys);
    return screen_.Run(last);
  }
  // Runs until the keys are used up, to look at the screen they leave.
  void RunOut(const std::vector<ScriptItem>& keys,
              const std::optional<LastMatch>& last = std::nullopt) {
    platform_.AddKeys(keys);
    // Should the keys lead to a choice, Run returns and this fails, so a passing RunOut also shows
    // that nothing was chosen.
    EXPECT_THROW(screen_.Run(last), ProgramEnd);
  }
  // Rows count from 1 to 25, top to bottom.
  [[nodiscard]] std::string Row(int row) const { return screen_.console().screen().TextRow(row); }

  HeadlessPlatform platform_;
  FrontScreen screen_;
  std::vector<Settings> saved_;
  std::vector<std::string> shown_;
};

// Pastes `text` once the join screen shows, as the window does on Ctrl+V.
class PasteAtJoin final : public PlatformWrapper {
 public:
  PasteAtJoin(Platform& inner, const std::string& text) : PlatformWrapper(inner), text_(text) {}
  // The screen needs its platform when it is built, so the wrapper is made first and told of the
  // screen afterwards. Until then screen_ is null and keys just pass through.
  void Attach(FrontScreen& screen) { screen_ = &screen; }
  // Run asks for keys through here, so the text on row 2 tells which screen is waiting at that
  // moment.
  void TakeKeys(KeySink& sink, KeyAsk ask) override {
    if (screen_ != nullptr && !text_.empty() &&
        screen_->console().screen().TextRow(2).find("Join a match online") != std::string::npos) {
      // The paste comes before the keys typed after it.
      screen_->Paste(text_);
      // Emptying the text makes the paste happen once; later calls go to the inner platform.
      text_.clear();
      // No key is handed over on this call, so the next scripted key waits for the screen to ask
      // again.
      return;
    }
    inner().TakeKeys(sink, ask);
  }

 private:
  std::string text_;
  FrontScreen* screen_ = nullptr;
};

// All cases run on one screen. Enter alone gives the first item even after a run that chose the
// third, so each run starts with the highlight at the top; two Downs from there reach item 3.
TEST_F(FrontScreenTest, EachItemIsChosenByItsNumberOrTheArrowsAndEnter) {
  struct Case {
    std::vector<ScriptItem> keys;
    What what;
  };
  const std::vector<Case> cases = {
      {Typed("1"), What::kTwoPlayers},
      {Typed("3"), What::kHost},
      {Keys({kDown, kDown, kEnter}), What::kHost},
      {Keys({kEnter}), What::kTwoPlayers},
      {Typed("0"), What::kQuit},
      {Keys({kEsc}), What::kQuit},
      // Back from a screen behind, then quit.
      {Keys({KeyPress::Char('2'), kEsc, KeyPress::Char('0')}), What::kQuit},
  };
  for (const Case& c : cases) EXPECT_EQ(RunWith(c.keys).what, c.what);
}

TEST_F(FrontScreenTest, TheComputerStartsAtTheDefaultLevelInTheTopSeat) {
  // 2 opens the computer's screen, and Enter there starts with the level and seat already set:
  // level 3, seat 1.
  const FrontChoice chosen = RunWith(Keys({KeyPress::Char('2'), kEnter}));
  EXPECT_EQ(chosen.what, What::kComputer);
  EXPECT_EQ(chosen.level, 3);
  EXPECT_EQ(chosen.seat, 1);
  // The s swaps seat 1 for seat 2, and the 5 both sets the level and starts.
  const FrontChoice other = RunWith(Typed("2s5"));
  EXPECT_EQ(other.level, 5);
  EXPECT_EQ(other.seat, 2);
}

TEST_F(FrontScreenTest, AfterAMatchTheResultShowsAndPlayAgainIsTheLastChoice) {
  // This run leaves level 1 and seat 2 behind in screen_, neither of them the default, so the
  // repeat below can't pass by falling back on level 3 and seat 1.
  ASSERT_EQ(RunWith(Typed("2s1")).what, What::kComputer);
  const LastMatch last{"You won", "You 2 - 1 Computer"};
  // Enter with no arrow takes the highlighted item, which after a match is Play again.
  const FrontChoice again = RunWith(Keys({kEnter}), last);
  EXPECT_EQ(again.what, What::kComputer);
  EXPECT_EQ(again.level, 1);
  EXPECT_EQ(again.seat, 2);
  RunOut({}, last);
  EXPECT_NE(Row(5).find("You won"), std::string::npos);
  EXPECT_NE(Row(6).find("You 2 - 1 Computer"), std::string::npos);
  // Play again takes row 8, where Two players stands when there is no last match.
  EXPECT_NE(Row(8).find("P  Play again"), std::string::npos);
}

TEST_F(FrontScreenTest, AJoinLinkIsReadAndABadOneSaysSo) {
  // 4 opens the join screen and the rest is typed into its line. The false in the target means
  // joining, not watching.
  const FrontChoice joined =
      RunWith(Then(Typed("4http://10.0.0.2:47650/#code=7K3F-Q9XM"), Keys({kEnter})));
  EXPECT_EQ(joined.what, What::kJoin);
  EXPECT_EQ(joined.join, (JoinTarget{false, "10.0.0.2:47650", "7K3F-Q9XM"}));
  // A line that can't be read makes no choice: the screen stays, with the typed text still on row
  // 11 and the reason on row 13.
  RunOut(Then(Typed("4nonsense"), Keys({kEnter})));
  EXPECT_NE(Row(11).find("> nonsense"), std::string::npos);
  EXPECT_NE(Row(13).find("neither a link"), std::string::npos);
}

TEST_F(FrontScreenTest, AReplayIsChosenFromTheListNewestFirst) {
  const FrontChoice chosen = RunWith(Typed("52"));
  EXPECT_EQ(chosen.what, What::kReplay);
  // The list is numbered from 1 but the choice counts from 0, so key 2 gives replay 1.
  EXPECT_EQ(chosen.replay, 1U);
  RunOut(Typed("5"));
  EXPECT_NE(Row(8).find("1  2027-01-02 22:00"), std::string::npos);
  EXPECT_NE(Row(9).find("2  2027-01-01 10:00"), std::string::npos);
}

TEST_F(FrontScreenTest, SettingsChangedAreSavedOnLeaving) {
  // Two Lefts on the volume go from 100 to 80, 10 a press. Then 2 and 3 turn on full screen and
  // mute, and Esc leaves the settings.
  const std::vector<ScriptItem> keys =
      Then(Then(Keys({KeyPress::Char('6'), kLeft, kLeft}), Typed("23")), Keys({kEsc}));
  ASSERT_EQ(RunWith(Then(keys, Typed("0"))).what, What::kQuit);
  // Four changes make one save, done on leaving and not at each key.
  ASSERT_EQ(saved_.size(), 1U);
  EXPECT_EQ(saved_[0].volume, 80);
  EXPECT_TRUE(saved_[0].fullscreen);
  EXPECT_TRUE(saved_[0].mute);
  EXPECT_EQ(screen_.settings(), saved_[0]);
}

TEST_F(FrontScreenTest, AKeyIsRemappedByPressingItAndATakenKeyIsRefused) {
  // Player 1's fire (the ninth action) to F; then their left to player 2's fire key.
  ASSERT_EQ(RunWith(Then(Then(Typed("649F1/"), Keys({kEsc, kEsc})), Typed("0"))).what, What::kQuit);
  ASSERT_EQ(saved_.size(), 1U);
  // Index 8 is the ninth action. The key was typed as F and is kept in lower case.
  EXPECT_EQ(saved_[0].keys[0][8], 'f');
  // Slash already belongs to player 2's fire, so player 1's left stays on z.
  EXPECT_EQ(saved_[0].keys[0][0], 'z');
  // Reset puts back the game's keys.
  ASSERT_EQ(RunWith(Typed("6600")).what, What::kQuit);
  // In 6600 the first 6 opens the settings, the second resets the keys, and the zeros go back and
  // quit. The count is 2 because saved_ still holds the first run's save.
  ASSERT_EQ(saved_.size(), 2U);
  EXPECT_EQ(saved_[1].keys, GameKeyTable());
}

TEST_F(FrontScreenTest, AClickOnAnItemsRowIsItsKey) {
  // A run without keys draws the front screen, whose rows the clicks below are matched against.
  RunOut({});
  EXPECT_EQ(screen_.KeyAt(8, 30), KeyPress::Char('1'));
  EXPECT_EQ(screen_.KeyAt(15, 30), KeyPress::Char('0'));
  EXPECT_EQ(screen_.KeyAt(2, 30), std::nullopt);
  // Rows 0 and 26 lie just outside the screen's 25 and must give no key.
  EXPECT_EQ(screen_.KeyAt(0, 1), std::nullopt);
  EXPECT_EQ(screen_.KeyAt(26, 1), std::nullopt);
}

TEST_F(FrontScreenTest, F1ShowsTheHelpWithTheKeysAndTheDamage) {
  RunOut(Keys({kF1}));
  EXPECT_NE(Row(2).find("Help"), std::string::npos);
  // The rows are joined so that the checks don't depend on which row a line of the help lands on.
  std::string all;
  for (int row = 1; row <= 25; ++row) all += Row(row) + "\n";
  EXPECT_NE(all.find("Fire                ` (backquote)   /"), std::string::npos) << all;
  EXPECT_NE(all.find("Move left           Z               4"), std::string::npos) << all;
  EXPECT_NE(all.find("5 to 14"), std::string::npos);
  EXPECT_NE(all.find("1 to 5"), std::string::npos);
  // Any key goes back to the screen it was called over.
  RunOut(Keys({kF1, KeyPress::Char('x')}));
  EXPECT_NE(Row(8).find("1  Two players"), std::string::npos);
}

TEST_F(FrontScreenTest, EachScreenSaysWhatItIsAndTheFrontScreenTheResult) {
  shown_.clear();
  RunOut(Typed("6"), LastMatch{"You won", "You 1 - 0 Computer"});
  // Two reports come before the settings' own: an empty text, then the result and the score joined
  // by a comma.
  ASSERT_EQ(shown_.size(), 3U);
  EXPECT_EQ(shown_[0], "");
  EXPECT_EQ(shown_[1], "You won, You 1 - 0 Computer");
  EXPECT_EQ(shown_[2], "Settings");
}

TEST(FrontScreenPasteTest, APastedLinkIsTakenAsTypedUpToALine) {
  HeadlessPlatform::Options options;
  // The link is not in the script: 4 opens the join screen, the wrapper pastes, and only then does
  // Enter take the line.
  options.script = Then(Typed("4"), Keys({kEnter}));
  HeadlessPlatform inner(std::move(options));
  // A newline in the paste is no character of a link, and is dropped.
  PasteAtJoin paste(inner, "http://10.0.0.2:47650/#code=7K3F-Q9XM\n");
  FrontScreen screen(paste, FrontSetup{});
  // Must come before Run, or the wrapper never pastes and Enter meets an empty line.
  paste.Attach(screen);
  const FrontChoice chosen = screen.Run(std::nullopt);
  EXPECT_EQ(chosen.what, What::kJoin);
  EXPECT_EQ(chosen.join, (JoinTarget{false, "10.0.0.2:47650", "7K3F-Q9XM"}));
}

}  // namespace
}  // namespace fd::front
