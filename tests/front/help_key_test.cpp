#include "front/help_key.h"

#include <gtest/gtest.h>

#include <vector>

#include "console/keyboard.h"
#include "platform/headless/headless_platform.h"

namespace fd::front {
namespace {

// The headless platform, counting the pictures shown.
class Shown final : public PlatformWrapper {
 public:
  using PlatformWrapper::PlatformWrapper;
  void Present(const Picture& picture) override {
    versions.push_back(picture.version);
    inner().Present(picture);
  }
  std::vector<std::uint64_t> versions;
};

TEST(HelpKeyTest, F1ShowsTheHelpInsideThePollAndTheGameSeesNeitherItNorTheClosingKey) {
  HeadlessPlatform::Options options;
  for (const KeyPress key :
       {KeyPress::Char('a'), KeyPress::Extended(59), KeyPress::Char('x'), KeyPress::Char('b')}) {
    options.script.push_back({ScriptItem::Kind::kKey, key, 0, {}});
  }
  HeadlessPlatform headless(std::move(options));
  Shown shown(headless);
  int helps = 0;
  // The help closes on the next key, which it takes itself.
  HelpKey help(shown, [&] {
    ++helps;
    Keyboard closing;
    shown.TakeKeys(closing, KeyAsk::kLine);
    EXPECT_EQ(closing.Pop(), KeyPress::Char('x'));
  });
  Picture match;
  std::uint8_t pixels[kScreenWidth * kScreenHeight] = {};
  match.pixels = pixels;
  match.version = 7;
  help.Present(match);
  Keyboard game;
  EXPECT_EQ(help.PollKeys(game, 100), 1);
  EXPECT_EQ(game.Pop(), KeyPress::Char('a'));
  EXPECT_EQ(helps, 0);
  // The F1's poll finds nothing; the polls go on after the help and find the 'b'.
  EXPECT_EQ(help.PollKeys(game, 100), 2);
  EXPECT_EQ(helps, 1);
  EXPECT_EQ(game.Pop(), KeyPress::Char('b'));
  EXPECT_TRUE(game.Empty());
  // The match's picture is shown again once the help has closed.
  EXPECT_EQ(shown.versions, (std::vector<std::uint64_t>{7, 7}));
}

}  // namespace
}  // namespace fd::front
