/*
 * Checks the mapping between key presses and a player's actions. The first test goes from table
 * entry to key and back for two tables, the second reads single presses through the game's own
 * table, and the third turns a press from either player's keys into the chosen player's key for
 * the same action.
 */
#include "platform/players.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "app/game_keys.h"

namespace fd::test {
namespace {

KeyPress Key(char c) {
  return KeyPress::Char(static_cast<std::uint8_t>(c));
}

// A table of another game's keys: the layer must follow the table it is given, not any
// letters of its own.
constexpr PlayerKeyTable kOtherTable = {{
    {'h', 'l', 'k', 'j', 't', 'e', 'u', 'p', 'f'},
    {'1', '3', '5', '0', '.', '+', '[', ']', ';'},
}};

TEST(PlayerKeysTest, KeysAndActionsGoBothWaysInTheTableGiven) {
  for (const PlayerKeyTable& table : {kPlayerKeyTable, kOtherTable}) {
    const PlayerKeys keys(table);
    for (int player = 1; player <= kPlayerCount; ++player) {
      for (std::size_t a = 0; a < kPlayerActions; ++a) {
        // The action's number is its column in the table, while players count from 1 and rows from
        // 0.
        const auto action = static_cast<PlayerAction>(a);
        const KeyPress key = keys.KeyFor(player, action);
        SCOPED_TRACE(std::string("player ") + std::to_string(player) + " key " +
                     static_cast<char>(key.code));
        EXPECT_EQ(key.code, table[static_cast<std::size_t>(player - 1)][a]);
        // The way back can only match if no key appears twice in a table.
        EXPECT_EQ(keys.InputOf(key), (PlayerInput{player, action}));
        EXPECT_TRUE(keys.IsPlayers(key, player));
        // With two players, 3 - player is the other one: 1 gives 2 and 2 gives 1.
        EXPECT_FALSE(keys.IsPlayers(key, 3 - player));
      }
    }
  }
}

TEST(PlayerKeysTest, TheGamesTableReadsAsTheGameReadsItsKeys) {
  struct Case {
    KeyPress key;
    std::optional<PlayerInput> input;
  };
  const Case cases[] = {
      {Key('z'), PlayerInput{1, PlayerAction::kLeft}},
      {Key('Z'), PlayerInput{1, PlayerAction::kLeft}},  // Shift or Caps Lock
      {Key('`'), PlayerInput{1, PlayerAction::kFire}},
      {Key('/'), PlayerInput{2, PlayerAction::kFire}},
      {Key('-'), PlayerInput{2, PlayerAction::kReload}},
      {Key('\r'), std::nullopt},
      {Key('b'), std::nullopt},
      {Key('5'), std::nullopt},
      {KeyPress::Extended(0x4B), std::nullopt},  // the keypad's 4 with Num Lock off
      {KeyPress::Break(), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.key.code));
    EXPECT_EQ(kPlayerKeys.InputOf(c.key), c.input);
  }
}

TEST(PlayerKeysTest, EitherClusterPlaysAsOnePlayer) {
  struct Case {
    KeyPress key;
    int player;
    KeyPress becomes;
  };
  // A key is changed only when it belongs to the other player: '/' is player 2's fire, so for
  // player 1 it becomes '`', player 1's fire. The result is the table's own character, whatever
  // the case typed, so 'W' gives '*'. Keys of neither player, such as Enter and Break, come back
  // unchanged.
  const Case cases[] = {
      {Key('4'), 1, Key('z')},   {Key('/'), 1, Key('`')}, {Key('z'), 1, Key('z')},
      {Key('Q'), 1, Key('Q')},  // already player 1's: passed as typed
      {Key('z'), 2, Key('4')},   {Key('W'), 2, Key('*')}, {Key('9'), 2, Key('9')},
      {Key('\r'), 1, Key('\r')}, {Key('n'), 2, Key('n')}, {KeyPress::Break(), 2, KeyPress::Break()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.key.code));
    EXPECT_EQ(kPlayerKeys.AsPlayer(c.key, c.player), c.becomes);
  }
}

}  // namespace
}  // namespace fd::test
