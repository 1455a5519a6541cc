// The forest views: fills, trunks and foliage rows in their colours and places, computed
// here from each tree's three draws, and compared with the screen pixel for pixel.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "console/random.h"
#include "game/match.h"
#include "match_rig.h"

namespace fd::test {
namespace {

struct Tree {
  int h, x, w;  // the height, column and width draws, in that order
};

// The 30 trees a redraw will make, drawn from a copy of the generator at the same clock.
std::vector<Tree> PlanTrees(Random& generator, float clock) {
  std::vector<Tree> trees;
  for (int i = 0; i < 30; ++i) {
    const int h = generator.RandomDraw(25, clock);
    const int x = generator.RandomDraw(640, clock);
    const int w = generator.RandomDraw(5, clock);
    trees.push_back({h, x, w});
  }
  return trees;
}

// The expected picture, painted from where the pieces end up rather than how they are
// drawn: rows of a tree's foliage counted from its top row, everything clipped here.
class Model {
 public:
  Model() : pixels_(static_cast<std::size_t>(Screen::kWidth * Screen::kHeight), 0) {}

  void Fill(int x1, int y1, int x2, int y2, std::uint8_t c) {
    for (int y = std::max(std::min(y1, y2), 0); y <= std::min(std::max(y1, y2), 199); ++y) {
      for (int x = std::max(std::min(x1, x2), 0); x <= std::min(std::max(x1, x2), 639); ++x) {
        pixels_[static_cast<std::size_t>(y * Screen::kWidth + x)] = c;
      }
    }
  }

  void PaintTop(const std::vector<Tree>& trees) {
    Fill(0, 0, 639, 94, 0);
    Fill(0, 85, 639, 94, 8);
    Fill(0, 0, 639, 84, 1);
    for (const Tree& t : trees) {
      const int base = 100 - t.h;
      Fill(t.x - 5, 50, t.x + 5, base, 6);
      const int top = base - t.w - 105;  // -35..-7
      for (int row = 0; row < 38; ++row) {
        Fill(t.x - (2 * row + 1), top + 2 * row, t.x + (2 * row + 1), top + 2 * row, 2);
      }
    }
  }

  void PaintBottom(const std::vector<Tree>& trees) {
    Fill(0, 106, 639, 199, 0);
    Fill(0, 190, 639, 199, 8);
    Fill(0, 106, 639, 189, 1);
    for (const Tree& t : trees) {
      const int base = 115 - t.h;
      Fill(t.x - 5, 150, t.x + 5, base + 100, 6);
      const int top = base - t.w + 2;  // 87..115
      for (int row = 0; row < 38; ++row) {
        Fill(t.x - (2 * row + 1), top + 2 * row, t.x + (2 * row + 1), top + 2 * row, 2);
      }
    }
  }

  [[nodiscard]] const std::vector<std::uint8_t>& pixels() const { return pixels_; }

 private:
  std::vector<std::uint8_t> pixels_;
};

// Reports the first pixel that differs.
::testing::AssertionResult SamePicture(const std::vector<std::uint8_t>& want,
                                       const Screen& screen) {
  const std::vector<std::uint8_t> got = Pixels(screen);
  for (std::size_t i = 0; i < want.size(); ++i) {
    if (got[i] != want[i]) {
      return ::testing::AssertionFailure()
             << "pixel (" << i % Screen::kWidth << ", " << i / Screen::kWidth << ") is "
             << int{got[i]} << ", expected " << int{want[i]};
    }
  }
  return ::testing::AssertionSuccess();
}

bool HasTreeAt(const std::vector<Tree>& trees, int x) {
  return std::any_of(trees.begin(), trees.end(), [x](const Tree& t) { return t.x == x; });
}

TEST(ForestViewTest, OpeningPictureIsSkyGroundTrunksAndFoliage) {
  struct Case {
    double clock;  // seconds since midnight, frozen
    const char* edge;
  };
  // Clocks at which one tree stands at the screen's first or last column.
  const Case cases[] = {
      {43200.00, "none"},
      {43200.07, "top view, column 640"},
      {43200.60, "top view, column 1"},
      {43200.19, "bottom view, column 1"},
      {43200.78, "bottom view, column 640"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.edge);
    MatchRig rig("[]", c.clock);
    const float clock = rig.console.SecondsSinceMidnight();
    Random generator = rig.console.random();
    const std::vector<Tree> top = PlanTrees(generator, clock);
    const std::vector<Tree> bottom = PlanTrees(generator, clock);
    const std::string edge = c.edge;
    if (edge != "none") {
      const std::vector<Tree>& view = edge.starts_with("top") ? top : bottom;
      ASSERT_TRUE(HasTreeAt(view, edge.ends_with("640") ? 640 : 1));
    }

    rig.Open();
    Model model;
    model.PaintTop(top);
    model.PaintBottom(bottom);
    EXPECT_TRUE(SamePicture(model.pixels(), rig.screen()));
    EXPECT_EQ(rig.console.random().seed(), generator.seed());  // 180 draws, no more
  }
}

TEST(ForestViewTest, BottomFoliageReachesIntoTheTopViewsGround) {
  MatchRig rig;
  const float clock = rig.console.SecondsSinceMidnight();
  Random generator = rig.console.random();
  PlanTrees(generator, clock);
  const std::vector<Tree> bottom = PlanTrees(generator, clock);
  rig.Open();
  int reaching = 0;
  for (const Tree& t : bottom) {
    const int top = 115 - t.h - t.w + 2;
    if (top >= 95) continue;
    ++reaching;
    // Each foliage row above the strip, three pixels wide at the top and two wider per
    // row, is green in the top view's ground.
    for (int y = top; y <= 94; y += 2) {
      const int half = y - top + 1;
      for (int x = std::max(t.x - half, 0); x <= std::min(t.x + half, 639); ++x) {
        ASSERT_EQ(rig.screen().Pixel(x, y), 2) << x << ", " << y;
      }
    }
  }
  EXPECT_GT(reaching, 0);
}

TEST(ForestViewTest, RedrawChangesOnlyItsOwnBandAndWhatItsTreesReach) {
  MatchRig rig;
  const float clock = rig.console.SecondsSinceMidnight();
  Random generator = rig.console.random();
  Model model;
  model.PaintTop(PlanTrees(generator, clock));
  model.PaintBottom(PlanTrees(generator, clock));
  rig.Open();

  // A new top view covers the bottom trees' rows in its ground; nothing below y 99 changes.
  model.PaintTop(PlanTrees(generator, clock));
  rig.match.DrawForestView(View::kTop);
  EXPECT_TRUE(SamePicture(model.pixels(), rig.screen()));

  // A new bottom view reaches up to y 87 at most.
  model.PaintBottom(PlanTrees(generator, clock));
  rig.match.DrawForestView(View::kBottom);
  EXPECT_TRUE(SamePicture(model.pixels(), rig.screen()));
}

TEST(ForestViewTest, RedrawClearsTheFigureKindOfTheViewsOwnerOnly) {
  MatchRig rig;
  rig.Open();
  rig.player(1).targetKind = 2;
  rig.player(2).targetKind = 1;
  rig.match.DrawForestView(View::kTop);
  EXPECT_EQ(rig.player(1).targetKind, 0);
  EXPECT_EQ(rig.player(2).targetKind, 1);
  rig.player(1).targetKind = 1;
  rig.match.DrawForestView(View::kBottom);
  EXPECT_EQ(rig.player(1).targetKind, 1);
  EXPECT_EQ(rig.player(2).targetKind, 0);
}

}  // namespace
}  // namespace fd::test
