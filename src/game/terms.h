// The words the game's procedures share, each written down once: the two players and the
// views they own, the facings and where a turn wraps, the figure kinds a player's shots are
// judged against, the colour numbers the game draws with, and where the views, the
// crosshairs and the map lie on the screen. Values that MatchState stores are 16-bit, as
// the fields they go into.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fd {

// Players are numbered 1 and 2, as the procedures take them: player 1 sees the top view,
// player 2 the bottom view.
enum class View : std::uint8_t { kTop, kBottom };

constexpr View ViewOf(int player) {
  return player == 1 ? View::kTop : View::kBottom;
}
constexpr int OwnerOf(View view) {
  return view == View::kTop ? 1 : 2;
}
constexpr int OpponentOf(int player) {
  return player == 1 ? 2 : 1;
}
constexpr View OtherView(View view) {
  return view == View::kTop ? View::kBottom : View::kTop;
}

// The place of a player, or of the view the player owns, in a two-entry table: 0 for
// player 1 and the top view, 1 for player 2 and the bottom view.
constexpr std::size_t IndexOf(int player) {
  return static_cast<std::size_t>(player - 1);
}
constexpr std::size_t IndexOf(View view) {
  return view == View::kTop ? 0 : 1;
}

// PlayerState::facing, clockwise from up; up on the map is toward smaller mapY. A turn from
// left reaches kFacingWrap, and the frame puts that back to up once both players' keys are
// handled.
inline constexpr std::int16_t kFacingUp = 1;
inline constexpr std::int16_t kFacingRight = 2;
inline constexpr std::int16_t kFacingDown = 3;
inline constexpr std::int16_t kFacingLeft = 4;
inline constexpr std::int16_t kFacingWrap = 5;

// PlayerState::targetKind: the opponent's figure last drawn into the player's own view,
// which decides the zone the player's shots are tested against.
inline constexpr std::int16_t kNoFigure = 0;
inline constexpr std::int16_t kNearFigure = 1;
inline constexpr std::int16_t kFarFigure = 2;

// The colour numbers of the 16-colour palette that the game draws and prints with.
namespace colour {
inline constexpr int kBlack = 0;  // shows as the background colour on the text layer
inline constexpr int kBlue = 1;
inline constexpr int kGreen = 2;
inline constexpr int kRed = 4;
inline constexpr int kBrown = 6;
inline constexpr int kDarkGrey = 8;
inline constexpr int kLightRed = 12;
inline constexpr int kLightMagenta = 13;
inline constexpr int kYellow = 14;
inline constexpr int kWhite = 15;
}  // namespace colour

// A view is a band of rows across the whole screen, pixels. Its boxes are drawn from x 0 to
// kViewRight and, in the bottom view, down to y 200: one past the screen's last column and
// row, left to the clipping. Between the bands lie the status strip and the map box.
struct ViewBand {
  int top, bottom;  // rows, inclusive
};
inline constexpr int kViewLeft = 0;
inline constexpr int kViewRight = 640;
inline constexpr ViewBand kViewBands[] = {{0, 94}, {106, 200}};  // by IndexOf(view)

// The crosshair's home in each view, pixels: where it starts and where a map step puts it
// back.
inline constexpr std::int16_t kHomeX = 320;
inline constexpr std::int16_t kHomeY[] = {35, 160};  // by IndexOf(player)

// The map, in cells. A cell is also the pixel its player's dot is drawn at, inside the map
// box.
inline constexpr std::int16_t kMapLeft = 1;
inline constexpr std::int16_t kMapRight = 99;
inline constexpr std::int16_t kMapTop = 76;
inline constexpr std::int16_t kMapBottom = 124;

}  // namespace fd
