// The game's key table as the input layer's PlayerKeys, for the programs that turn pads,
// the computer opponent and a network guest into the game's key presses.
#pragma once

#include <type_traits>

#include "game/player_keys.h"
#include "platform/players.h"

namespace fd {

static_assert(std::is_same_v<std::remove_const_t<decltype(kPlayerKeyTable)>, PlayerKeyTable>,
              "the game's key table has the input layer's shape");

inline constexpr PlayerKeys kPlayerKeys{kPlayerKeyTable};

}  // namespace fd
