#include "game/match.h"
#include "game/terms.h"

namespace fd {

namespace {

constexpr int kTrees = 30;
constexpr int kWidestHalfRow = 75;  // foliage rows are 2 j + 1 pixels wide, j = 1, 3, .. 75

// The forest's rows in each view, besides the band itself. Pixels.
struct ViewLayout {
  int groundTop, groundBottom;
  int skyTop, skyBottom;
  int baseFromHeight;   // tree base b = baseFromHeight - h
  int trunkBaseShift;   // the trunk runs from b + trunkBaseShift ..
  int trunkTop;         // .. up to this row
  int offsetFromWidth;  // starting foliage offset k = w + offsetFromWidth
};

constexpr ViewLayout kLayouts[] = {{85, 94, 0, 84, 100, 0, 50, 107},  // by IndexOf(view)
                                   {190, 200, 106, 189, 115, 100, 150, 0}};

}  // namespace

void Match::DrawForestView(View view) {
  const ViewLayout& v = kLayouts[IndexOf(view)];
  const ViewBand& band = kViewBands[IndexOf(view)];

  // Mended: the game kept a player's figure kind when the player's view was redrawn, so
  // after a turn, a ping or a step wiped the opponent's figure, shots kept being tested
  // against the zone of a figure no longer on the screen, and could still hit an opponent
  // who had walked away. A redraw now puts the kind back to none. While the players are
  // still in sight, the next frame's sighting check draws the figure again and sets the
  // kind before any key is handled, so a duel in sight plays as before.
  state_.player(OwnerOf(view)).targetKind = kNoFigure;

  console_.FillBox(kViewLeft, band.top, kViewRight, band.bottom, colour::kBlack);
  console_.FillBox(kViewLeft, v.groundTop, kViewRight, v.groundBottom, colour::kDarkGrey);
  console_.FillBox(kViewLeft, v.skyTop, kViewRight, v.skyBottom, colour::kBlue);

  // Faithful: the trees are not kept inside their band. Top-view trunks reach into the gap
  // between the views, and bottom-view foliage reaches up through the status strip into the
  // top view's ground, where it stays until the top view is redrawn. Only the screen's
  // edges clip a tree, as they always did.
  for (int tree = 0; tree < kTrees; ++tree) {
    const int h = console_.RandomDraw(25);
    const int base = v.baseFromHeight - h;
    const int x = console_.RandomDraw(kViewRight);  // the tree's centre column, 1..640
    const int w = console_.RandomDraw(5);
    int k = w + v.offsetFromWidth;
    console_.FillBox(x - 5, base + v.trunkBaseShift, x + 5, v.trunkTop, colour::kBrown);
    for (int j = 1; j <= kWidestHalfRow; j += 2) {
      k -= 2;
      console_.DrawLine(x - j, base - k, x + j, base - k, colour::kGreen);
    }
  }
}

}  // namespace fd
