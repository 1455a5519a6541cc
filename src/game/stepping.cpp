// Map stepping: the crosshair is also the player's feet. When it reaches or passes an edge
// of the player's own view, the player steps one map cell that way, the crosshair goes back
// to the centre of the view and the view is redrawn as a new stretch of forest.

#include <cstdint>

#include "game/match.h"

namespace fd {

namespace {

// The map, in cells; the cells are also the pixels of the map box.
constexpr std::int16_t kMapLeft = 1;
constexpr std::int16_t kMapRight = 99;
constexpr std::int16_t kMapTop = 76;
constexpr std::int16_t kMapBottom = 124;

// The edges of the views that step a player, pixels. Left and right are the screen's.
constexpr int kLeftEdgeX = 0;     // step left at or before
constexpr int kRightEdgeX = 640;  // step right at or past
constexpr int kTopEdgeY[] = {0, 105};
constexpr int kBottomEdgeY[] = {95, 200};

// Where the crosshair goes after a step, pixels.
constexpr std::int16_t kCentreX = 320;
constexpr std::int16_t kCentreY[] = {35, 160};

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
    const auto index = static_cast<std::size_t>(player - 1);
    p.mapX = static_cast<std::int16_t>(p.mapX + dx);
    p.mapY = static_cast<std::int16_t>(p.mapY + dy);
    p.aimX = kCentreX;
    p.aimY = kCentreY[index];
    const View own = player == 1 ? View::kTop : View::kBottom;
    const View other = player == 1 ? View::kBottom : View::kTop;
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
  if (p1.aimY <= kTopEdgeY[0]) step(1, 0, -1, First::kOther);
  if (p1.aimY >= kBottomEdgeY[0]) step(1, 0, 1, First::kOther);
  if (p2.aimY <= kTopEdgeY[1]) step(2, 0, -1, First::kOther);
  if (p2.aimY >= kBottomEdgeY[1]) step(2, 0, 1, First::kOther);

  // Faithful: a step off the map's edge is taken back only here, after its view has been
  // redrawn and its crosshair recentred, so walking into the edge shows new scenery while
  // the player stays where they were.
  for (PlayerState& p : state_.players) {
    p.mapX = Clamp16(p.mapX, kMapLeft, kMapRight);
    p.mapY = Clamp16(p.mapY, kMapTop, kMapBottom);
  }
}

}  // namespace fd
