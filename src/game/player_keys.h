// The players' keys: the characters each player's actions are, in the input layer's order
// (left, right, up, down, toggle, reload, turn, ping, fire). Player 1 uses letters on the
// left of the keyboard, player 2 the keypad's digits and operators. The game's key handling
// matches against this table, and the programs hand the same table to the pads, the
// computer opponent and the network guest (app/game_keys.h), so the keys are written down
// once. The game sees no platform, so the table is plain character codes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace fd {

inline constexpr std::size_t kKeysPerPlayer = 9;  // one for each action, in the order above

inline constexpr std::array<std::array<std::uint8_t, kKeysPerPlayer>, 2> kPlayerKeyTable = {{
    {'z', 'c', 's', 'x', 'q', 'r', 'a', 'w', '`'},
    {'4', '6', '8', '2', '7', '-', '9', '*', '/'},
}};

}  // namespace fd
