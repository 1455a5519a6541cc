#include "game/match.h"

namespace fd {
void Match::HandlePlayerKeys(int /*player*/) {}
}  // namespace fd
