#include "game/match.h"

namespace fd {
void Match::FireShot(int /*shooter*/) {}
}  // namespace fd
