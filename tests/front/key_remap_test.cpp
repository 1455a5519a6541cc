#include "front/key_remap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/keyboard.h"
#include "platform/headless/headless_platform.h"

#include "front/key_table.h"

namespace fd::front {
namespace {

const PlayerKeyTable kGameKeys = GameKeyTable();
// Player 1's fire on F and left on J; player 2's ping on player 1's old fire key.
const PlayerKeyTable kChosen = KeyTable("jcsxqrawf", "46827-9`/");

TEST(KeyRemapTest, AChosenKeyBecomesTheGamesKeyForItsAction) {
  HeadlessPlatform inner(HeadlessPlatform::Options{});
  const KeyRemap remap(inner, kGameKeys, kChosen);
  struct Case {
    KeyPress typed;
    KeyPress game;
  };
  const Case cases[] = {
      {KeyPress::Char('f'), KeyPress::Char('`')},  // player 1's fire
      {KeyPress::Char('F'), KeyPress::Char('`')},  // a letter in either case
      {KeyPress::Char('j'), KeyPress::Char('z')},  // player 1's left
      {KeyPress::Char('`'), KeyPress::Char('*')},  // now player 2's ping
      {KeyPress::Char('c'), KeyPress::Char('c')},  // unchanged keys stay
      {KeyPress::Char('z'), KeyPress::Char('z')},  // an old key no one took still works
      {KeyPress::Char('\r'), KeyPress::Char('\r')},
      {KeyPress::Extended(72), KeyPress::Extended(72)},
  };
  for (const Case& c : cases) EXPECT_EQ(remap.GameKey(c.typed), c.game) << int{c.typed.code};
}

TEST(KeyRemapTest, OnlyTheMatchsPollsAreRemappedNotTypedLines) {
  HeadlessPlatform::Options options;
  for (const char c : std::string("ff")) {
    options.script.push_back(
        {ScriptItem::Kind::kKey, KeyPress::Char(static_cast<std::uint8_t>(c)), 0, {}});
  }
  HeadlessPlatform inner(std::move(options));
  KeyRemap remap(inner, kGameKeys, kChosen);
  Keyboard keyboard;
  remap.TakeKeys(keyboard, KeyAsk::kPoll);
  EXPECT_EQ(keyboard.Pop(), KeyPress::Char('`'));
  remap.TakeKeys(keyboard, KeyAsk::kLine);
  EXPECT_EQ(keyboard.Pop(), KeyPress::Char('f'));
}

}  // namespace
}  // namespace fd::front
