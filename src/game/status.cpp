#include <string_view>

#include "game/match.h"
#include "game/terms.h"

namespace fd {

namespace {

constexpr int kStatusRow = 13;             // text row of the status line
constexpr int kStatusColumn = 14;          // where it starts
constexpr int kArrowColumns[] = {18, 46};  // the facing arrows, by IndexOf(player)
constexpr int kDotColours[] = {colour::kLightRed, colour::kLightMagenta};  // the map dots
constexpr int kCrosshairRadius = 10;                                       // pixels

std::string_view FacingArrow(int facing) {
  switch (facing) {
    case kFacingUp:
      return "^";
    case kFacingRight:
      return ">";
    case kFacingDown:
      return "V";
    case kFacingLeft:
      return "<";
    default:
      return "";  // facing is 1..4 whenever the status line is printed
  }
}

}  // namespace

void Match::DrawStatus() {
  const PlayerState& p1 = state_.player(1);
  const PlayerState& p2 = state_.player(2);

  console_.FillBox(1, 75, 100, 125, colour::kBlack);  // the map box
  console_.DrawBox(1, 75, 100, 125, colour::kWhite);
  console_.FillBox(100, 95, 639, 105, colour::kBlack);  // the strip between the views
  console_.DrawBox(100, 95, 639, 105, colour::kWhite);

  console_.MoveCursor(kStatusRow, kStatusColumn);
  // Close: columns at most 9 apart and rows at most 4 apart. Otherwise the colours stay as
  // the previous frame left them, which is white text on black.
  const bool close = p1.mapX > p2.mapX - 10 && p1.mapX < p2.mapX + 10 && p1.mapY > p2.mapY - 5 &&
                     p1.mapY < p2.mapY + 5;
  if (close) console_.SetColours(colour::kRed, colour::kBlack);
  console_.PrintText("1->   Health:", EndLine::kNo);
  console_.PrintNumber(p1.health, EndLine::kNo);
  console_.PrintText("Ammo:", EndLine::kNo);
  console_.PrintNumber(p1.ammo, EndLine::kNo);
  console_.PrintText("  2->    Health:", EndLine::kNo);
  console_.PrintNumber(p2.health, EndLine::kNo);
  console_.PrintText("Ammo:", EndLine::kNo);
  console_.PrintNumber(p2.ammo, EndLine::kYes);
  console_.SetColours(colour::kWhite, colour::kBlack);

  // The arrows land in the blanks after "1->" and "2->", at fixed columns: a shorter health
  // number before player 2's part shifts it left by at most two columns, which still leaves
  // column 46 blank.
  console_.MoveCursor(kStatusRow, kArrowColumns[IndexOf(1)]);
  console_.PrintText(FacingArrow(p1.facing), EndLine::kYes);
  console_.MoveCursor(kStatusRow, kArrowColumns[IndexOf(2)]);
  console_.PrintText(FacingArrow(p2.facing), EndLine::kYes);
}

void Match::DrawMapDots() {
  for (int n = 1; n <= 2; ++n) {
    PlayerState& p = state_.player(n);
    if (p.visibility <= 0) continue;
    // The roll is made every frame, even though with visibility 1 it always gives 1: it is
    // a random draw and so moves the generator.
    const int roll = console_.RandomDraw(p.visibility);
    if (roll == 1 || p.ping == 1) console_.SetPixel(p.mapX, p.mapY, kDotColours[IndexOf(n)]);
    p.ping = 0;
  }
}

void Match::DrawCrosshairs() {
  for (const PlayerState& p : state_.players) {
    console_.DrawCircle(p.aimX, p.aimY, kCrosshairRadius, colour::kWhite);
  }
}

void Match::EraseMarks() {
  // Faithful: a crosshair is wiped by drawing it again in green, not by putting back the
  // scenery under it, so every frame leaves a green ring where the crosshair stood. The
  // rings stay until the view is redrawn.
  for (const PlayerState& p : state_.players) {
    console_.DrawCircle(p.aimX, p.aimY, kCrosshairRadius, colour::kGreen);
  }
  for (const PlayerState& p : state_.players) console_.SetPixel(p.mapX, p.mapY, colour::kBlack);
}

void Match::DrawConfrontLine() {
  console_.SetColours(colour::kWhite);  // the background stays as it is
  console_.MoveCursor(1, 1);
  console_.PrintText("Confront:", EndLine::kNo);
  console_.PrintNumber(state_.confront, EndLine::kYes);
}

}  // namespace fd
