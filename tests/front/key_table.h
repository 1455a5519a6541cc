// Key tables for the front screen's tests, written out as the README's table gives them.
#pragma once

#include <string>

#include "platform/players.h"

namespace fd::front {

// Player 1's and player 2's keys, one character an action in PlayerAction order.
inline PlayerKeyTable KeyTable(const std::string& top, const std::string& bottom) {
  PlayerKeyTable table{};
  for (std::size_t a = 0; a < kPlayerActions; ++a) {
    table[0][a] = static_cast<std::uint8_t>(top.at(a));
    table[1][a] = static_cast<std::uint8_t>(bottom.at(a));
  }
  return table;
}

// The game's own keys.
inline PlayerKeyTable GameKeyTable() {
  return KeyTable("zcsxqraw`", "46827-9*/");
}

}  // namespace fd::front
