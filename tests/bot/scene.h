// Pictures for the computer opponent's tests, drawn with the console's own drawing and text
// services: two views with a little forest, the map box, the status strip and line, the
// dots, the crosshairs and the figures, each where the match would put them. A scene says
// what the picture shows; no match runs behind it.
#pragma once

#include <cstdint>
#include <vector>

#include "bot/sight.h"
#include "console/draw.h"
#include "console/screen.h"

namespace fd::test {

struct ScenePlayer {
  int mapX = 50, mapY = 80;
  bool dotShown = true;
  int facing = 1;
  int health = 100, ammo = 7;
  int aimX = 320, aimY = 35;
  Figure figure = Figure::kNone;  // the opponent's figure in this player's view
};

struct Scene {
  ScenePlayer p1;
  ScenePlayer p2{50, 120, true, 1, 100, 7, 320, 160, Figure::kNone};
  bool close = false;  // the status line in red
};

inline void DrawFigure(Screen& s, int player, Figure figure) {
  if (figure == Figure::kNear) {
    const int dy = player == 1 ? 0 : 106;
    FillBox(s, 300, 40 + dy, 400, 94 + dy, 4);
    DrawCircle(s, 350, 30 + dy, 30, 14);
    FloodFill(s, 350, 30 + dy, 14);
    FillBox(s, 315, 60 + dy, 330, 75 + dy, 8);
  } else if (figure == Figure::kFar) {
    const int dy = player == 1 ? 0 : 95;
    FillBox(s, 310, 60 + dy, 330, 90 + dy, 4);
    DrawCircle(s, 320, 55 + dy, 10, 14);
    FloodFill(s, 320, 55 + dy, 14);
  }
}

inline void DrawView(Screen& s, int top, int bottom, int ground) {
  FillBox(s, 0, top, 640, bottom, 0);
  FillBox(s, 0, ground, 640, bottom, 8);
  FillBox(s, 0, top, 640, ground - 1, 1);
  for (int x : {60, 250, 470, 600}) {
    FillBox(s, x - 5, ground - 10, x + 5, top + 50, 6);
    for (int j = 1; j <= 75; j += 2) DrawLine(s, x - j, top + j / 2, x + j, top + j / 2, 2);
  }
}

// The picture of a scene, as 640 x 200 colour numbers.
inline std::vector<std::uint8_t> Draw(const Scene& scene) {
  Screen s;
  s.SetGraphicsScreen();
  s.ClearScreen();
  DrawView(s, 0, 94, 85);
  DrawView(s, 106, 200, 190);
  DrawFigure(s, 1, scene.p1.figure);
  DrawFigure(s, 2, scene.p2.figure);
  FillBox(s, 1, 75, 100, 125, 0);
  DrawBox(s, 1, 75, 100, 125, 15);
  FillBox(s, 100, 95, 639, 105, 0);
  DrawBox(s, 100, 95, 639, 105, 15);
  s.MoveCursor(13, 14);
  s.SetColours(scene.close ? 4 : 15, 0);
  s.PrintText("1->   Health:", EndLine::kNo);
  s.PrintNumber(scene.p1.health, EndLine::kNo);
  s.PrintText("Ammo:", EndLine::kNo);
  s.PrintNumber(scene.p1.ammo, EndLine::kNo);
  s.PrintText("  2->    Health:", EndLine::kNo);
  s.PrintNumber(scene.p2.health, EndLine::kNo);
  s.PrintText("Ammo:", EndLine::kNo);
  s.PrintNumber(scene.p2.ammo, EndLine::kYes);
  s.SetColours(15, 0);
  const char arrows[] = "?^>V<";
  s.MoveCursor(13, 18);
  s.PrintText(std::string(1, arrows[scene.p1.facing]), EndLine::kYes);
  s.MoveCursor(13, 46);
  s.PrintText(std::string(1, arrows[scene.p2.facing]), EndLine::kYes);
  if (scene.p1.dotShown) SetPixel(s, scene.p1.mapX, scene.p1.mapY, 12);
  if (scene.p2.dotShown) SetPixel(s, scene.p2.mapX, scene.p2.mapY, 13);
  DrawCircle(s, scene.p1.aimX, scene.p1.aimY, 10, 15);
  DrawCircle(s, scene.p2.aimX, scene.p2.aimY, 10, 15);
  s.MoveCursor(1, 1);
  s.PrintText("Confront:", EndLine::kNo);
  s.PrintNumber(0, EndLine::kYes);
  const Picture picture = s.picture();
  return {picture.pixels, picture.pixels + kScreenWidth * kScreenHeight};
}

}  // namespace fd::test
