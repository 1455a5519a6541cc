// Sighting: at the start of every frame the players' map cells and facings decide whether
// a player sees the opponent, and the opponent's figure is drawn into that player's view:
// a large near figure when both share a cell, a small far figure when the opponent stands a
// short way off in the direction the player faces. The figure kind drawn is recorded for
// the view's owner, whose shots are tested against it. Figures are never erased here.

#include <cmath>
#include <cstdint>

#include "game/match.h"
#include "game/terms.h"

namespace fd {

namespace {

// How far along a row or column a player sees, in cells: fewer than this many.
constexpr int kSightRows = 4;
constexpr int kSightColumns = 6;

struct Box {
  int x1, y1, x2, y2;  // opposite corners, pixels
};
struct Circle {
  int x, y, r;  // centre and horizontal radius, pixels
};

// The near figure's pieces in one view, pixels.
struct NearFigure {
  Box body;          // red
  Circle head;       // yellow, filled
  Circle eyes[2];    // blue outlines
  Box greyBox;       // dark grey
  Circle blackDisc;  // black, filled
};

// The bottom view's pieces are not one shift of the top view's: the eyes lie three rows
// lower than the rest.
constexpr NearFigure kNearFigures[] = {  // by IndexOf(view)
    {{300, 40, 400, 94},
     {350, 30, 30},
     {{340, 25, 3}, {360, 25, 3}},
     {315, 60, 330, 75},
     {323, 63, 5}},
    {{300, 146, 400, 200},
     {350, 136, 30},
     {{340, 134, 3}, {360, 134, 3}},
     {315, 166, 330, 181},
     {323, 169, 5}}};

// The far figure's pieces in one view, pixels.
struct FarFigure {
  Box body;     // red
  Circle head;  // yellow, filled
};

constexpr FarFigure kFarFigures[] = {{{310, 60, 330, 90}, {320, 55, 10}},  // by IndexOf(view)
                                     {{310, 155, 330, 185}, {320, 150, 10}}};

}  // namespace

void Match::CheckSighting() {
  const PlayerState& p1 = state_.player(1);
  const PlayerState& p2 = state_.player(2);

  // The first case whose geometry holds is the only one acted on. Up on the map is toward
  // smaller mapY.
  if (p1.mapX == p2.mapX && p1.mapY == p2.mapY) {
    // Same cell: both see each other close up, whatever they face.
    DrawNearFigure(View::kTop);
    DrawNearFigure(View::kBottom);
    state_.confront = 1;
  } else if (p1.mapX == p2.mapX && p2.mapY > p1.mapY && p2.mapY - kSightRows < p1.mapY) {
    // Same column, player 2 1..3 rows below player 1.
    if (p2.facing == kFacingUp) {
      DrawFarFigure(View::kBottom);
      state_.confront = 1;
    }
    if (p1.facing == kFacingDown) {
      DrawFarFigure(View::kTop);
      state_.confront = 1;
    }
  } else if (p1.mapX == p2.mapX && p1.mapY > p2.mapY && p1.mapY - kSightRows < p2.mapY) {
    // Same column, player 1 1..3 rows below player 2.
    if (p1.facing == kFacingUp) {
      DrawFarFigure(View::kTop);
      state_.confront = 1;
    }
    if (p2.facing == kFacingDown) {
      DrawFarFigure(View::kBottom);
      state_.confront = 1;
    }
  } else if (p1.mapY == p2.mapY && p2.mapX > p1.mapX && p2.mapX - kSightColumns < p1.mapX) {
    // Same row, player 2 1..5 columns right of player 1.
    if (p2.facing == kFacingLeft) {
      DrawFarFigure(View::kBottom);
      state_.confront = 1;
    }
    if (p1.facing == kFacingRight) {
      DrawFarFigure(View::kTop);
      state_.confront = 1;
    }
  } else if (p1.mapY == p2.mapY && p1.mapX > p2.mapX && p1.mapX - kSightColumns < p2.mapX) {
    // Same row, player 1 1..5 columns right of player 2.
    if (p1.facing == kFacingLeft) {
      DrawFarFigure(View::kTop);
      state_.confront = 1;
    }
    if (p2.facing == kFacingRight) {
      DrawFarFigure(View::kBottom);
      state_.confront = 1;
    }
  }
  // Faithful: a matching facing sets confront even when the far figure's sighting roll
  // then fails and nothing is drawn.
}

void Match::DrawNearFigure(View view) {
  const NearFigure& f = kNearFigures[IndexOf(view)];
  // Faithful: the figure is drawn again over itself every frame the players share a cell.
  // From the second drawing on, the body box repaints the head's lowest inside rows red
  // and the head's fill does nothing, its starting pixel being yellow already, so those
  // rows stay red until the view is redrawn.
  console_.FillBox(f.body.x1, f.body.y1, f.body.x2, f.body.y2, colour::kRed);
  console_.DrawCircle(f.head.x, f.head.y, f.head.r, colour::kYellow);
  console_.FloodFill(f.head.x, f.head.y, colour::kYellow);
  for (const Circle& eye : f.eyes) console_.DrawCircle(eye.x, eye.y, eye.r, colour::kBlue);
  console_.FillBox(f.greyBox.x1, f.greyBox.y1, f.greyBox.x2, f.greyBox.y2, colour::kDarkGrey);
  console_.DrawCircle(f.blackDisc.x, f.blackDisc.y, f.blackDisc.r, colour::kBlack);
  console_.FloodFill(f.blackDisc.x, f.blackDisc.y, colour::kBlack);
  state_.player(OwnerOf(view)).targetKind = kNearFigure;
}

void Match::DrawFarFigure(View view) {
  // The sighting roll is made for the player being seen: player 2 in the top view, player
  // 1 in the bottom view. It is a draw like any other, so it moves the generator.
  const int seen = OpponentOf(OwnerOf(view));
  const float u = console_.ReseededUniform();
  const float visibility = static_cast<float>(state_.player(seen).visibility);
  const auto roll = static_cast<std::int16_t>(std::floor(u * visibility / 10.0F) + 1.0F);
  if (roll != 1) return;

  const FarFigure& f = kFarFigures[IndexOf(view)];
  console_.FillBox(f.body.x1, f.body.y1, f.body.x2, f.body.y2, colour::kRed);
  console_.DrawCircle(f.head.x, f.head.y, f.head.r, colour::kYellow);
  console_.FloodFill(f.head.x, f.head.y, colour::kYellow);
  state_.player(OwnerOf(view)).targetKind = kFarFigure;
}

}  // namespace fd
