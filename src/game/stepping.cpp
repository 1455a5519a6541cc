#include "game/match.h"

namespace fd {
void Match::StepAcrossEdges() {}
}  // namespace fd
