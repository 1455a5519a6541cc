// Sighting and figures: which cells and facings see the opponent, which figure is drawn
// into which view, the far sighting roll, and the figures themselves pixel by pixel,
// including the near figure's changed repaint from its second drawing on.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "gameplay_rig.h"

namespace fd::test {
namespace {

constexpr std::uint8_t kBlack = 0, kBlue = 1, kRed = 4, kGrey = 8, kYellow = 14;

struct Seen {
  int x, y, facing;
};

struct SightCase {
  const char* name;
  Seen p1, p2;
  int topKind, bottomKind;  // figure drawn in that view: 0 none, 1 near, 2 far
  int confront;
};

const SightCase kSightCases[] = {
    {"same cell, facing apart", {50, 80, 2}, {50, 80, 4}, 1, 1, 1},
    {"same cell, both up", {50, 100, 1}, {50, 100, 1}, 1, 1, 1},
    {"same cell at the corner", {1, 76, 3}, {1, 76, 3}, 1, 1, 1},
    // Same column, player 2 below.
    {"p2 3 rows below, facing each other", {50, 80, 3}, {50, 83, 1}, 2, 2, 1},
    {"p2 3 rows below, p1 faces down", {50, 80, 3}, {50, 83, 2}, 2, 0, 1},
    {"p2 1 row below, p2 faces up", {50, 80, 1}, {50, 81, 1}, 0, 2, 1},
    {"p2 4 rows below", {50, 80, 3}, {50, 84, 1}, 0, 0, 0},
    {"p2 below, both facing away", {50, 80, 1}, {50, 82, 3}, 0, 0, 0},
    // Same column, player 1 below.
    {"p1 3 rows below, p1 faces up", {50, 83, 1}, {50, 80, 1}, 2, 0, 1},
    {"p1 3 rows below, facing each other", {50, 83, 1}, {50, 80, 3}, 2, 2, 1},
    {"p1 4 rows below", {50, 84, 1}, {50, 80, 3}, 0, 0, 0},
    // Same row, player 2 to the right.
    {"p2 5 columns right, facing each other", {50, 80, 2}, {55, 80, 4}, 2, 2, 1},
    {"p2 6 columns right", {50, 80, 2}, {56, 80, 4}, 0, 0, 0},
    {"p2 right, p1 faces away", {50, 80, 4}, {53, 80, 4}, 0, 2, 1},
    {"p2 right, both facing away", {50, 80, 4}, {53, 80, 2}, 0, 0, 0},
    // Same row, player 1 to the right.
    {"p1 5 columns right, facing each other", {55, 80, 4}, {50, 80, 2}, 2, 2, 1},
    {"p1 6 columns right", {56, 80, 4}, {50, 80, 2}, 0, 0, 0},
    {"p1 right, p2 faces away", {53, 80, 4}, {50, 80, 4}, 2, 0, 1},
    // A facing along the other axis sees nothing; diagonal neighbours never see each other.
    {"same column, facing sideways", {50, 80, 2}, {50, 82, 4}, 0, 0, 0},
    {"same row, facing up and down", {50, 80, 1}, {52, 80, 3}, 0, 0, 0},
    {"diagonal, facing each other down/up", {50, 80, 3}, {51, 81, 1}, 0, 0, 0},
    {"diagonal, facing each other right/left", {50, 80, 2}, {51, 81, 4}, 0, 0, 0},
    {"diagonal the other way", {51, 81, 4}, {50, 80, 2}, 0, 0, 0},
};

void Place(MatchRig& rig, const Seen& p1, const Seen& p2) {
  rig.player(1).mapX = static_cast<std::int16_t>(p1.x);
  rig.player(1).mapY = static_cast<std::int16_t>(p1.y);
  rig.player(1).facing = static_cast<std::int16_t>(p1.facing);
  rig.player(2).mapX = static_cast<std::int16_t>(p2.x);
  rig.player(2).mapY = static_cast<std::int16_t>(p2.y);
  rig.player(2).facing = static_cast<std::int16_t>(p2.facing);
}

// Which figure a view shows after MarkViews: only the near figure's body reaches x 390;
// both figures have a yellow head above a red body.
int KindShown(const Screen& s, View view) {
  const bool top = view == View::kTop;
  const bool nearBody = s.Pixel(390, top ? 90 : 196) == kRed;
  if (nearBody && s.Pixel(350, top ? 30 : 136) == kYellow) return 1;
  if (!nearBody && s.Pixel(320, top ? 75 : 170) == kRed &&
      s.Pixel(320, top ? 55 : 150) == kYellow) {
    return 2;
  }
  return Untouched(s, view) ? 0 : -1;
}

TEST(CheckSightingTest, CellsAndFacingsDecideWhoSeesWhom) {
  for (const SightCase& c : kSightCases) {
    SCOPED_TRACE(c.name);
    MatchRig rig;
    rig.console.SetGraphicsScreen();
    MarkViews(rig);
    Place(rig, c.p1, c.p2);
    rig.match.CheckSighting();
    EXPECT_EQ(rig.player(1).targetKind, c.topKind);
    EXPECT_EQ(rig.player(2).targetKind, c.bottomKind);
    EXPECT_EQ(KindShown(rig.screen(), View::kTop), c.topKind);
    EXPECT_EQ(KindShown(rig.screen(), View::kBottom), c.bottomKind);
    EXPECT_EQ(rig.state().confront, c.confront);
  }
}

TEST(CheckSightingTest, NothingInSightLeavesTargetKindAndConfrontAsTheyWere) {
  MatchRig rig;
  rig.player(1).targetKind = 2;
  rig.player(2).targetKind = 1;
  rig.state().confront = 1;   // cleared only by a map step
  rig.match.CheckSighting();  // the starting cells, 40 rows apart
  EXPECT_EQ(rig.player(1).targetKind, 2);
  EXPECT_EQ(rig.player(2).targetKind, 1);
  EXPECT_EQ(rig.state().confront, 1);
}

// The far roll: floor(u x visibility / 10) + 1 must be 1. A reference console at the same
// clock gives the u the roll will see.
TEST(DrawFarFigureTest, AFailedRollDrawsNothingButTheFacingStillConfronts) {
  MatchRig probe;
  const float u = probe.console.ReseededUniform();
  ASSERT_GT(u, 0.0F);
  // The smallest visibility that makes the roll 2 for this u, and the largest that keeps 1.
  int failing = 1;
  while (static_cast<int>(u * static_cast<float>(failing) / 10.0F) < 1) ++failing;
  for (int visibility : {failing - 1, failing}) {
    SCOPED_TRACE("visibility " + std::to_string(visibility));
    MatchRig rig;
    rig.console.SetGraphicsScreen();
    MarkViews(rig);
    Place(rig, {50, 83, 1}, {50, 80, 1});  // player 1 faces player 2, 3 rows up
    rig.player(2).visibility = static_cast<std::int16_t>(visibility);  // the one being seen
    rig.match.CheckSighting();
    const bool drawn = visibility < failing;
    EXPECT_EQ(rig.player(1).targetKind, drawn ? 2 : 0);
    EXPECT_EQ(KindShown(rig.screen(), View::kTop), drawn ? 2 : 0);
    EXPECT_EQ(rig.state().confront, 1);
    // The roll is a draw like any other: the generator moved as the probe's did.
    EXPECT_EQ(rig.console.random().seed(), probe.console.random().seed());
  }
}

TEST(DrawFarFigureTest, RollsForThePlayerBeingSeen) {
  // Player 1's own visibility does not matter to player 1's view.
  MatchRig rig;
  rig.player(1).visibility = 10000;
  rig.match.DrawFarFigure(View::kTop);
  EXPECT_EQ(rig.player(1).targetKind, 2);
  EXPECT_EQ(rig.player(2).targetKind, 0);
  rig.match.DrawFarFigure(View::kBottom);
  EXPECT_EQ(rig.player(2).targetKind, 0);  // player 1 hides behind visibility 10000
}

TEST(DrawNearFigureTest, MakesNoRandomDraw) {
  MatchRig rig;
  const std::uint32_t seed = rig.console.random().seed();
  rig.match.DrawNearFigure(View::kTop);
  rig.match.DrawNearFigure(View::kBottom);
  EXPECT_EQ(rig.console.random().seed(), seed);
  EXPECT_EQ(rig.player(1).targetKind, 1);
  EXPECT_EQ(rig.player(2).targetKind, 1);
}

// ---- The figures, pixel by pixel ----

// Where pixel (x, y) lies against the ellipse of radii rx, ry about (cx, cy): inside or
// outside even when moved one pixel each way, else on the outline's band, where the
// drawn outline may put it either side.
enum class Where { kIn, kEdge, kOut };

Where Against(int x, int y, int cx, int cy, int rx, int ry) {
  auto e = [&](int dx, int dy) {
    const double u = static_cast<double>(dx) / rx;
    const double v = static_cast<double>(dy) / ry;
    return u * u + v * v;
  };
  const int dx = x > cx ? x - cx : cx - x;
  const int dy = y > cy ? y - cy : cy - y;
  if (e(dx + 1, dy + 1) <= 1.0) return Where::kIn;
  if (e(dx > 0 ? dx - 1 : 0, dy > 0 ? dy - 1 : 0) > 1.0) return Where::kOut;
  return Where::kEdge;
}

bool InBox(int x, int y, int x1, int y1, int x2, int y2) {
  return x >= x1 && x <= x2 && y >= y1 && y <= y2;
}

using Allowed = std::set<std::uint8_t>;

struct NearLayout {
  int bodyTop, bodyBottom, headY, eyeY, greyTop, greyBottom, discY;
};
const NearLayout kNearTop{40, 94, 30, 25, 60, 75, 63};
const NearLayout kNearBottom{146, 199, 136, 134, 166, 181, 169};

// repainted: drawn a second time, over itself.
Allowed NearPixel(const NearLayout& f, int x, int y, bool repainted) {
  const bool inBody = InBox(x, y, 300, f.bodyTop, 400, f.bodyBottom);
  const Where disc = Against(x, y, 323, f.discY, 5, 2);
  if (disc == Where::kIn) return {kBlack};
  if (disc == Where::kEdge) return {kBlack, kGrey};
  if (InBox(x, y, 315, f.greyTop, 330, f.greyBottom)) return {kGrey};
  for (int ex : {340, 360}) {
    if (x == ex && y == f.eyeY) return {kYellow};  // the eyes are open rings
    if (InBox(x, y, ex - 3, f.eyeY - 1, ex + 3, f.eyeY + 1)) return {kBlue, kYellow};
  }
  const Where head = Against(x, y, 350, f.headY, 30, 13);
  // The body's top rows inside the head: yellow on the first drawing, red after.
  if (head == Where::kIn) return {repainted && inBody ? kRed : kYellow};
  if (head == Where::kEdge) return {kYellow, inBody ? kRed : kMarker};
  if (inBody) return {kRed};
  return {kMarker};
}

struct FarLayout {
  int bodyTop, bodyBottom, headY;
};
const FarLayout kFarTop{60, 90, 55};
const FarLayout kFarBottom{155, 185, 150};

Allowed FarPixel(const FarLayout& f, int x, int y) {
  const bool inBody = InBox(x, y, 310, f.bodyTop, 330, f.bodyBottom);
  const Where head = Against(x, y, 320, f.headY, 10, 4);
  if (head == Where::kIn) return {kYellow};
  if (head == Where::kEdge) return {kYellow, inBody ? kRed : kMarker};
  if (inBody) return {kRed};
  return {kMarker};
}

template <typename Model>
::testing::AssertionResult MatchesModel(const Screen& s, View view, Model model) {
  const int top = view == View::kTop ? kTopBandTop : kBottomBandTop;
  const int bottom = view == View::kTop ? kTopBandBottom : kBottomBandBottom;
  for (int y = top; y <= bottom; ++y) {
    for (int x = 0; x < Screen::kWidth; ++x) {
      const Allowed allowed = model(x, y);
      if (allowed.count(s.Pixel(x, y)) == 0) {
        return ::testing::AssertionFailure()
               << "pixel (" << x << ", " << y << ") is " << int{s.Pixel(x, y)};
      }
    }
  }
  return ::testing::AssertionSuccess();
}

TEST(DrawFarFigureTest, DrawsABodyAndAFilledHeadInTheViewOnly) {
  struct Case {
    View view;
    FarLayout layout;
  };
  for (const Case& c : {Case{View::kTop, kFarTop}, Case{View::kBottom, kFarBottom}}) {
    SCOPED_TRACE(c.view == View::kTop ? "top" : "bottom");
    MatchRig rig;
    rig.console.SetGraphicsScreen();
    MarkViews(rig);
    rig.match.DrawFarFigure(c.view);
    const Screen& s = rig.screen();
    const FarLayout& f = c.layout;
    EXPECT_TRUE(MatchesModel(s, c.view, [&](int x, int y) { return FarPixel(f, x, y); }));
    EXPECT_TRUE(Untouched(s, c.view == View::kTop ? View::kBottom : View::kTop));
    // The body's corners and the pixels just outside them.
    EXPECT_EQ(s.Pixel(310, f.bodyTop), kRed);
    EXPECT_EQ(s.Pixel(330, f.bodyBottom), kRed);
    EXPECT_EQ(s.Pixel(309, f.bodyTop + 5), kMarker);
    EXPECT_EQ(s.Pixel(331, f.bodyTop + 5), kMarker);
    EXPECT_EQ(s.Pixel(320, f.bodyBottom + 1), kMarker);
    // The head: outline ends, filled centre, nothing beyond.
    EXPECT_EQ(s.Pixel(310, f.headY), kYellow);
    EXPECT_EQ(s.Pixel(330, f.headY), kYellow);
    EXPECT_EQ(s.Pixel(320, f.headY - 4), kYellow);
    EXPECT_EQ(s.Pixel(320, f.headY), kYellow);
    EXPECT_EQ(s.Pixel(309, f.headY), kMarker);
    EXPECT_EQ(s.Pixel(331, f.headY), kMarker);
    EXPECT_EQ(s.Pixel(320, f.headY - 5), kMarker);

    // Drawn again over itself, it looks the same.
    const std::vector<std::uint8_t> once = Pixels(s);
    rig.match.DrawFarFigure(c.view);
    EXPECT_TRUE(Pixels(s) == once);
  }
}

TEST(DrawNearFigureTest, DrawsBodyHeadEyesGreyBoxAndDisc) {
  struct Case {
    View view;
    NearLayout layout;
  };
  for (const Case& c : {Case{View::kTop, kNearTop}, Case{View::kBottom, kNearBottom}}) {
    SCOPED_TRACE(c.view == View::kTop ? "top" : "bottom");
    MatchRig rig;
    rig.console.SetGraphicsScreen();
    MarkViews(rig);
    rig.match.DrawNearFigure(c.view);
    const Screen& s = rig.screen();
    const NearLayout& f = c.layout;
    EXPECT_TRUE(MatchesModel(s, c.view, [&](int x, int y) { return NearPixel(f, x, y, false); }));
    EXPECT_TRUE(Untouched(s, c.view == View::kTop ? View::kBottom : View::kTop));
    // Body corners and beyond.
    EXPECT_EQ(s.Pixel(300, f.bodyBottom), kRed);
    EXPECT_EQ(s.Pixel(400, f.bodyTop), kRed);
    EXPECT_EQ(s.Pixel(299, f.bodyTop + 10), kMarker);
    EXPECT_EQ(s.Pixel(401, f.bodyTop + 10), kMarker);
    // Head: filled over the body's top rows on the first drawing.
    EXPECT_EQ(s.Pixel(350, f.headY), kYellow);
    EXPECT_EQ(s.Pixel(320, f.headY), kYellow);  // the outline's left end
    EXPECT_EQ(s.Pixel(319, f.headY), kMarker);
    EXPECT_EQ(s.Pixel(350, f.headY - 13), kYellow);
    EXPECT_EQ(s.Pixel(350, f.headY - 14), kMarker);
    for (int y = f.bodyTop; y <= f.bodyTop + 2; ++y) EXPECT_EQ(s.Pixel(350, y), kYellow);
    // Eyes: blue rings with a yellow centre.
    for (int ex : {340, 360}) {
      EXPECT_EQ(s.Pixel(ex - 3, f.eyeY), kBlue);
      EXPECT_EQ(s.Pixel(ex + 3, f.eyeY), kBlue);
      EXPECT_EQ(s.Pixel(ex, f.eyeY - 1), kBlue);
      EXPECT_EQ(s.Pixel(ex, f.eyeY + 1), kBlue);
      EXPECT_EQ(s.Pixel(ex, f.eyeY), kYellow);
      EXPECT_EQ(s.Pixel(ex - 4, f.eyeY), kYellow);
    }
    // Grey box with its black disc.
    EXPECT_EQ(s.Pixel(315, f.greyTop), kGrey);
    EXPECT_EQ(s.Pixel(330, f.greyBottom), kGrey);
    EXPECT_EQ(s.Pixel(314, f.greyTop), kRed);
    EXPECT_EQ(s.Pixel(331, f.greyBottom), kRed);
    EXPECT_EQ(s.Pixel(323, f.discY), kBlack);
    EXPECT_EQ(s.Pixel(318, f.discY), kBlack);
    EXPECT_EQ(s.Pixel(317, f.discY), kGrey);
    EXPECT_EQ(s.Pixel(323, f.discY + 3), kGrey);
  }
}

// Faithful to the game: from the second drawing on, the body box repaints the head's lowest
// inside rows red and the head's fill, starting on yellow, does nothing.
TEST(DrawNearFigureTest, TheSecondDrawingLeavesTheHeadsLowestRowsRed) {
  for (View view : {View::kTop, View::kBottom}) {
    SCOPED_TRACE(view == View::kTop ? "top" : "bottom");
    const NearLayout& f = view == View::kTop ? kNearTop : kNearBottom;
    const int bodyTop = f.bodyTop;
    MatchRig rig;
    rig.console.SetGraphicsScreen();
    MarkViews(rig);
    rig.match.DrawNearFigure(view);
    const std::vector<std::uint8_t> first = Pixels(rig.screen());
    rig.match.DrawNearFigure(view);
    const std::vector<std::uint8_t> second = Pixels(rig.screen());
    EXPECT_TRUE(
        MatchesModel(rig.screen(), view, [&](int x, int y) { return NearPixel(f, x, y, true); }));

    // Every change is a yellow pixel inside the head on the body's top three rows turned red.
    int changed = 0;
    for (int y = 0; y < Screen::kHeight; ++y) {
      for (int x = 0; x < Screen::kWidth; ++x) {
        const auto i = static_cast<std::size_t>(y * Screen::kWidth + x);
        if (first[i] == second[i]) continue;
        ++changed;
        EXPECT_TRUE(y >= bodyTop && y <= bodyTop + 2) << x << "," << y;
        EXPECT_EQ(first[i], kYellow) << x << "," << y;
        EXPECT_EQ(second[i], kRed) << x << "," << y;
      }
    }
    EXPECT_GT(changed, 50);  // three of the head's rows, 20 to 40 pixels wide each
    for (int y = bodyTop; y <= bodyTop + 2; ++y) {
      for (int x : {345, 350, 355}) EXPECT_EQ(rig.screen().Pixel(x, y), kRed) << x << "," << y;
    }
    EXPECT_EQ(rig.screen().Pixel(350, bodyTop - 1), kYellow);
    EXPECT_EQ(rig.screen().Pixel(350, bodyTop + 3), kYellow);  // the outline's bottom

    // Nothing else changes on later drawings.
    rig.match.DrawNearFigure(view);
    EXPECT_TRUE(Pixels(rig.screen()) == second);
  }
}

}  // namespace
}  // namespace fd::test
