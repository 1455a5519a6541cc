#include "game/match.h"

namespace fd {
void Match::CheckSighting() {}
void Match::DrawNearFigure(View /*view*/) {}
void Match::DrawFarFigure(View /*view*/) {}
}  // namespace fd
