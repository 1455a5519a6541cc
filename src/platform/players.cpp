/*
 * Looks a key press up in the players' key table, comparing letters without regard to case, and
 * swaps one player's key for another's by going from key to action and back to a key.
 */
#include "platform/players.h"

namespace fd {

namespace {

constexpr std::uint8_t LowerLetter(std::uint8_t c) {
  return c >= 'A' && c <= 'Z' ? static_cast<std::uint8_t>(c - 'A' + 'a') : c;
}

}  // namespace

std::optional<PlayerInput> PlayerKeys::InputOf(KeyPress key) const {
  if (key.code == 0 || key.isBreak) return std::nullopt;
  const std::uint8_t c = LowerLetter(key.code);
  // Row 0 is searched first, so a code that stands in both rows counts as player 1's.
  for (std::size_t player = 0; player < table_.size(); ++player) {
    for (std::size_t action = 0; action < kPlayerActions; ++action) {
      if (LowerLetter(table_[player][action]) == c) {
        return PlayerInput{static_cast<int>(player) + 1, static_cast<PlayerAction>(action)};
      }
    }
  }
  return std::nullopt;
}

KeyPress PlayerKeys::AsPlayer(KeyPress key, int player) const {
  const std::optional<PlayerInput> input = InputOf(key);
  if (!input.has_value() || input->player == player) return key;
  return KeyFor(player, input->action);
}

}  // namespace fd
