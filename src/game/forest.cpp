#include "game/match.h"

namespace fd {

namespace {

constexpr int kTrees = 30;
constexpr int kWidestHalfRow = 75;  // foliage rows are 2 j + 1 pixels wide, j = 1, 3, .. 75

// The constants that differ between the two views. Pixels; boxes span x 0..640, the last
// column lying off the screen.
struct ViewLayout {
  int bandTop, bandBottom;  // wiped to colour 0
  int groundTop, groundBottom;
  int skyTop, skyBottom;
  int baseFromHeight;   // tree base b = baseFromHeight - h
  int trunkBaseShift;   // the trunk runs from b + trunkBaseShift ..
  int trunkTop;         // .. up to this row
  int offsetFromWidth;  // starting foliage offset k = w + offsetFromWidth
};

constexpr ViewLayout kTopLayout{0, 94, 85, 94, 0, 84, 100, 0, 50, 107};
constexpr ViewLayout kBottomLayout{106, 200, 190, 200, 106, 189, 115, 100, 150, 0};

}  // namespace

void Match::DrawForestView(View view) {
  const ViewLayout& v = view == View::kTop ? kTopLayout : kBottomLayout;

  // A player whose view is redrawn no longer has the opponent's figure in it, so that
  // player's shots must not keep hitting it: the figure kind goes back to none. While the
  // players are still in sight, the next frame's sighting check draws the figure again and
  // sets the kind before any key is handled.
  state_.player(view == View::kTop ? 1 : 2).targetKind = 0;

  console_.FillBox(0, v.bandTop, 640, v.bandBottom, 0);
  console_.FillBox(0, v.groundTop, 640, v.groundBottom, 8);
  console_.FillBox(0, v.skyTop, 640, v.skyBottom, 1);

  // Faithful: the trees are not kept inside their band. Top-view trunks reach into the gap
  // between the views, and bottom-view foliage reaches up through the status strip into the
  // top view's ground, where it stays until the top view is redrawn. Only the screen's
  // edges clip a tree, as they always did.
  for (int tree = 0; tree < kTrees; ++tree) {
    const int h = console_.RandomDraw(25);
    const int base = v.baseFromHeight - h;
    const int x = console_.RandomDraw(640);  // the tree's centre column
    const int w = console_.RandomDraw(5);
    int k = w + v.offsetFromWidth;
    console_.FillBox(x - 5, base + v.trunkBaseShift, x + 5, v.trunkTop, 6);
    for (int j = 1; j <= kWidestHalfRow; j += 2) {
      k -= 2;
      console_.DrawLine(x - j, base - k, x + j, base - k, 2);
    }
  }
}

}  // namespace fd
