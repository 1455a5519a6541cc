#include <string_view>

#include "game/match.h"

namespace fd {

namespace {

constexpr int kStatusRow = 13;             // text row of the status line
constexpr int kStatusColumn = 14;          // where it starts
constexpr int kArrowColumns[] = {18, 46};  // player 1's and player 2's facing arrow
constexpr int kDotColours[] = {12, 13};    // map dots: light red, light magenta
constexpr int kCrosshairRadius = 10;       // pixels

std::string_view FacingArrow(int facing) {
  switch (facing) {
    case 1:
      return "^";
    case 2:
      return ">";
    case 3:
      return "V";
    case 4:
      return "<";
    default:
      return "";  // facing is 1..4 whenever the status line is printed
  }
}

}  // namespace

void Match::DrawStatus() {
  const PlayerState& p1 = state_.player(1);
  const PlayerState& p2 = state_.player(2);

  console_.FillBox(1, 75, 100, 125, 0);  // the map box
  console_.DrawBox(1, 75, 100, 125, 15);
  console_.FillBox(100, 95, 639, 105, 0);  // the strip between the views
  console_.DrawBox(100, 95, 639, 105, 15);

  console_.MoveCursor(kStatusRow, kStatusColumn);
  // Close: columns at most 9 apart and rows at most 4 apart. Otherwise the colours stay as
  // the previous frame left them, which is white text on black.
  const bool close = p1.mapX > p2.mapX - 10 && p1.mapX < p2.mapX + 10 && p1.mapY > p2.mapY - 5 &&
                     p1.mapY < p2.mapY + 5;
  if (close) console_.SetColours(4, 0);
  console_.PrintText("1->   Health:", EndLine::kNo);
  console_.PrintNumber(p1.health, EndLine::kNo);
  console_.PrintText("Ammo:", EndLine::kNo);
  console_.PrintNumber(p1.ammo, EndLine::kNo);
  console_.PrintText("  2->    Health:", EndLine::kNo);
  console_.PrintNumber(p2.health, EndLine::kNo);
  console_.PrintText("Ammo:", EndLine::kNo);
  console_.PrintNumber(p2.ammo, EndLine::kYes);
  console_.SetColours(15, 0);

  // The arrows land in the blanks after "1->" and "2->", at fixed columns: a shorter health
  // number before player 2's part shifts it left by at most two columns, which still leaves
  // column 46 blank.
  console_.MoveCursor(kStatusRow, kArrowColumns[0]);
  console_.PrintText(FacingArrow(p1.facing), EndLine::kYes);
  console_.MoveCursor(kStatusRow, kArrowColumns[1]);
  console_.PrintText(FacingArrow(p2.facing), EndLine::kYes);
}

void Match::DrawMapDots() {
  for (int n = 1; n <= 2; ++n) {
    PlayerState& p = state_.player(n);
    if (p.visibility <= 0) continue;
    // The roll is made every frame, even though with visibility 1 it always gives 1: it is
    // a random draw and so moves the generator.
    const int roll = console_.RandomDraw(p.visibility);
    if (roll == 1 || p.ping == 1) console_.SetPixel(p.mapX, p.mapY, kDotColours[n - 1]);
    p.ping = 0;
  }
}

void Match::DrawCrosshairs() {
  for (const PlayerState& p : state_.players) {
    console_.DrawCircle(p.aimX, p.aimY, kCrosshairRadius, 15);
  }
}

void Match::EraseMarks() {
  // Faithful: a crosshair is wiped by drawing it again in green, not by putting back the
  // scenery under it, so every frame leaves a green ring where the crosshair stood. The
  // rings stay until the view is redrawn.
  for (const PlayerState& p : state_.players) {
    console_.DrawCircle(p.aimX, p.aimY, kCrosshairRadius, 2);
  }
  for (const PlayerState& p : state_.players) console_.SetPixel(p.mapX, p.mapY, 0);
}

void Match::DrawConfrontLine() {
  console_.SetColours(15);  // the background stays as it is
  console_.MoveCursor(1, 1);
  console_.PrintText("Confront:", EndLine::kNo);
  console_.PrintNumber(state_.confront, EndLine::kYes);
}

}  // namespace fd
