// The input layer: which key press is which player's action. Pads, the computer opponent and
// a network guest think in player actions (left, fire, ...); this table turns them into the
// key presses the game has always read from its one keyboard, and tells which player and
// action a key press from the keyboard is. The platform holds no key of its own: the program
// passes in the game's table, so nothing here knows the game's letters.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "platform/platform.h"

namespace fd {

// One thing a player can do with a key.
enum class PlayerAction : std::uint8_t {
  kLeft,
  kRight,
  kUp,
  kDown,
  kToggle,  // aim mode <-> travel mode
  kReload,
  kTurn,  // clockwise
  kPing,
  kFire,
};
inline constexpr std::size_t kPlayerActions = 9;
inline constexpr int kPlayerCount = 2;

// A player (1 or 2) and one of their actions.
struct PlayerInput {
  int player = 1;
  PlayerAction action = PlayerAction::kLeft;
  friend constexpr bool operator==(const PlayerInput&, const PlayerInput&) = default;
};

// Each player's keys, as character codes in PlayerAction order: row 0 is player 1, row 1
// player 2.
using PlayerKeyTable = std::array<std::array<std::uint8_t, kPlayerActions>, kPlayerCount>;

class PlayerKeys {
 public:
  explicit constexpr PlayerKeys(const PlayerKeyTable& table) : table_(table) {}

  // The key press that is this player's action.
  [[nodiscard]] constexpr KeyPress KeyFor(int player, PlayerAction action) const {
    return KeyPress::Char(
        table_[static_cast<std::size_t>(player - 1)][static_cast<std::size_t>(action)]);
  }

  // Which player's action a key press is, if any. A letter counts with or without Shift, as
  // on the keyboard a letter key is one key whatever the case it types.
  [[nodiscard]] std::optional<PlayerInput> InputOf(KeyPress key) const;

  // The key press that does the same action for `player`: a key of either player's cluster
  // becomes `player`'s key for that action, so one person can play with whichever cluster
  // is at hand. Any other key press passes unchanged.
  [[nodiscard]] KeyPress AsPlayer(KeyPress key, int player) const;

  // Whether the key press is one of `player`'s actions.
  [[nodiscard]] bool IsPlayers(KeyPress key, int player) const {
    const std::optional<PlayerInput> input = InputOf(key);
    return input.has_value() && input->player == player;
  }

 private:
  PlayerKeyTable table_;
};

}  // namespace fd
