// Map stepping: the crosshair is also the player's feet. When it reaches or passes an edge
// of the player's own view, the player steps one map cell that way, the crosshair goes back
// to the centre of the view and the view is redrawn as a new stretch of forest.

#include <cstdint>

#include "game/match.h"
#include "game/terms.h"

namespace fd {

namespace {

// The edges of the views that step a player, pixels, by IndexOf(player). Left and right
// are the screen's.
constexpr int kLeftEdgeX = kViewLeft;    // step left at or before
constexpr int kRightEdgeX = kViewRight;  // step right at or past
constexpr int kTopEdgeY[] = {0, 105};
constexpr int kBottomEdgeY[] = {95, 200};

// Which view a redraw after a step does first.
enum class First : std::uint8_t { kOwn, kOther };

std::int16_t Clamp16(std::int16_t value, std::int16_t low, std::int16_t high) {
  if (value < low) return low;
  if (value > high) return high;
  return value;
}

}  // namespace

void Match::StepAcrossEdges() {
  // One step of one player: move, recentre the crosshair, redraw. The own view is always
  // redrawn; the other player's only while the players confront each other, which removes
  // the stepping player's figure from it and ends the confrontation.
  auto step = [this](int player, int dx, int dy, First first) {
    PlayerState& p = state_.player(player);
    p.mapX = static_cast<std::int16_t>(p.mapX + dx);
    p.mapY = static_cast<std::int16_t>(p.mapY + dy);
    p.aimX = kHomeX;
    p.aimY = kHomeY[IndexOf(player)];
    const View own = ViewOf(player);
    const View other = OtherView(own);
    auto redrawOther = [&] {
      if (state_.confront == 1) {
        DrawForestView(other);
        state_.confront = 0;
      }
    };
    if (first == First::kOwn) {
      DrawForestView(own);
      redrawOther();
    } else {
      redrawOther();
      DrawForestView(own);
    }
  };

  // The eight tests in this order, each seeing the changes of those before; a step
  // recentres the crosshair, so a player moves at most one cell per frame. The order of
  // the redraws shows where bottom-view trees reach into the top view's ground.
  PlayerState& p1 = state_.player(1);
  PlayerState& p2 = state_.player(2);
  if (p1.aimX <= kLeftEdgeX) step(1, -1, 0, First::kOwn);
  if (p1.aimX >= kRightEdgeX) step(1, 1, 0, First::kOwn);
  if (p2.aimX <= kLeftEdgeX) step(2, -1, 0, First::kOther);
  if (p2.aimX >= kRightEdgeX) step(2, 1, 0, First::kOther);
  if (p1.aimY <= kTopEdgeY[IndexOf(1)]) step(1, 0, -1, First::kOther);
  if (p1.aimY >= kBottomEdgeY[IndexOf(1)]) step(1, 0, 1, First::kOther);
  if (p2.aimY <= kTopEdgeY[IndexOf(2)]) step(2, 0, -1, First::kOther);
  if (p2.aimY >= kBottomEdgeY[IndexOf(2)]) step(2, 0, 1, First::kOther);

  // Faithful: a step off the map's edge is taken back only here, after its view has been
  // redrawn and its crosshair recentred, so walking into the edge shows new scenery while
  // the player stays where they were.
  for (PlayerState& p : state_.players) {
    p.mapX = Clamp16(p.mapX, kMapLeft, kMapRight);
    p.mapY = Clamp16(p.mapY, kMapTop, kMapBottom);
  }
}

}  // namespace fd
