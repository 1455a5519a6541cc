// The players' keys: the characters each player's actions are, in the input layer's order
// (left, right, up, down, toggle, reload, turn, ping, fire). Player 1 uses letters on the
// left of the keyboard, player 2 the keypad's digits and operators. The game's key handling
// matches against this table, and the programs hand the same table to the pads, the
// computer opponent and the network guest, so the keys are written down once.
#pragma once

#include "platform/players.h"

namespace fd {

inline constexpr PlayerKeyTable kPlayerKeyTable = {{
    {'z', 'c', 's', 'x', 'q', 'r', 'a', 'w', '`'},
    {'4', '6', '8', '2', '7', '-', '9', '*', '/'},
}};

inline constexpr PlayerKeys kPlayerKeys{kPlayerKeyTable};

}  // namespace fd
