// The drawing services at the edges of their range: coordinates anywhere in the signed
// 16-bit plane and radii up to 32767. Whatever the call, only the on-screen part of the
// shape is drawn, pixel for pixel, nothing else on the screen changes, and the call returns
// (the sanitizer build catches any write outside the screen's memory).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/draw.h"
#include "platform/headless/headless_platform.h"

namespace fd::test {
namespace {

constexpr int kW = Screen::kWidth;
constexpr int kH = Screen::kHeight;
constexpr int kLo = INT16_MIN;
constexpr int kHi = INT16_MAX;
constexpr std::uint8_t kInk = 14;

// Values around every edge of the screen and of the 16-bit range.
const std::vector<int> kXs = {kLo, kLo + 1, -20000, -641, -1,    0,       1,
                              320, 639,     640,    641,  20000, kHi - 1, kHi};
const std::vector<int> kYs = {kLo, kLo + 1, -20000, -201, -1,    0,       1,
                              100, 199,     200,    201,  20000, kHi - 1, kHi};
const std::vector<int> kRadii = {0,   1,   2,    3,     10,    30,    320,
                                 639, 640, 1000, 10000, 20000, 32766, 32767};

struct Point {
  int x, y;
};

// A small fixed generator for the random cases, the same on every compiler.
class Sampler {
 public:
  std::uint32_t Next() {
    state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<std::uint32_t>(state_ >> 33);
  }
  // A coordinate: an edge value, near the screen, or anywhere in the 16-bit range.
  int Coordinate(const std::vector<int>& edges, int size) {
    switch (Next() % 3) {
      case 0:
        return edges[Next() % edges.size()];
      case 1:
        return static_cast<int>(Next() % static_cast<std::uint32_t>(3 * size)) - size;
      default:
        return static_cast<int>(Next() % 65536U) + kLo;
    }
  }

 private:
  std::uint64_t state_ = 0x2545F4914F6CDD1DULL;
};

// What a pixel should show after a call.
enum class Expect : std::uint8_t { kBlank, kInked, kEither };

Expect InkedIf(bool inked) {
  return inked ? Expect::kInked : Expect::kBlank;
}

class DrawEdgesTest : public ::testing::Test {
 protected:
  DrawEdgesTest() : platform(HeadlessPlatform::Options{}), console(platform) {
    console.SetGraphicsScreen();
  }

  // Every pixel of colour kInk, then the screen wiped back to 0.
  std::vector<Point> TakeInk() {
    std::vector<Point> ink;
    Screen& screen = console.screen();
    for (int y = 0; y < kH; ++y) {
      std::uint8_t* row = screen.Row(y);
      for (int x = 0; x < kW; ++x) {
        if (row[x] == kInk) ink.push_back({x, y});
        row[x] = 0;
      }
    }
    screen.Touch();
    return ink;
  }

  // Whether the ink lies exactly where want(x, y) asks for it, pixel by pixel over the whole
  // screen; wipes.
  template <typename Want>
  ::testing::AssertionResult InkIsExactly(Want want) {
    Screen& screen = console.screen();
    ::testing::AssertionResult result = ::testing::AssertionSuccess();
    bool failed = false;
    for (int y = 0; y < kH; ++y) {
      std::uint8_t* row = screen.Row(y);
      for (int x = 0; x < kW; ++x) {
        const bool is = row[x] == kInk;
        row[x] = 0;
        if (failed) continue;
        const Expect expect = want(x, y);
        if (expect != Expect::kEither && is != (expect == Expect::kInked)) {
          failed = true;
          result = ::testing::AssertionFailure()
                   << "pixel (" << x << ", " << y << ") is " << (is ? "drawn" : "not drawn");
        }
      }
    }
    screen.Touch();
    return result;
  }

  // The ink's count and bounds, then the screen wiped back to 0.
  struct Extent {
    long count = 0;
    int left = kW, top = kH, right = -1, bottom = -1;
  };
  Extent TakeExtent() {
    Extent e;
    Screen& screen = console.screen();
    for (int y = 0; y < kH; ++y) {
      std::uint8_t* row = screen.Row(y);
      for (int x = 0; x < kW; ++x) {
        if (row[x] != kInk) continue;
        ++e.count;
        e.left = std::min(e.left, x);
        e.right = std::max(e.right, x);
        e.top = std::min(e.top, y);
        e.bottom = std::max(e.bottom, y);
        row[x] = 0;
      }
    }
    screen.Touch();
    return e;
  }

  HeadlessPlatform platform;
  Console console;
};

struct Rect {
  int left, top, right, bottom;  // inclusive, unclipped
  bool Holds(int x, int y) const { return x >= left && x <= right && y >= top && y <= bottom; }
  bool Edge(int x, int y) const {
    return Holds(x, y) && (x == left || x == right || y == top || y == bottom);
  }
};

Rect Corners(int x1, int y1, int x2, int y2) {
  return {std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
}

// Corner pairs: every pair of edge values on one axis against a few spans on the other,
// then random ones.
std::vector<Rect> BoxCases() {
  std::vector<Rect> cases;
  const int spans[][2] = {{kLo, kHi}, {50, 150}, {-1, 0}, {199, 200}, {kHi, kHi}};
  for (int a : kXs) {
    for (int b : kXs) {
      for (const auto& s : spans) cases.push_back(Corners(a, s[0], b, s[1]));
    }
  }
  for (int a : kYs) {
    for (int b : kYs) {
      for (const auto& s : spans) cases.push_back(Corners(s[0] * 4, a, s[1] * 4 + 1, b));
    }
  }
  Sampler sample;
  for (int i = 0; i < 400; ++i) {
    const int x1 = sample.Coordinate(kXs, kW);
    const int y1 = sample.Coordinate(kYs, kH);
    const int x2 = sample.Coordinate(kXs, kW);
    const int y2 = sample.Coordinate(kYs, kH);
    cases.push_back(Corners(x1, y1, x2, y2));
  }
  return cases;
}

// Boxes are cheap to check through the bounds of the ink: count and extent together pin
// the filled rectangle down pixel by pixel.
TEST_F(DrawEdgesTest, FillBoxCoversExactlyTheClippedRectangle) {
  for (const Rect& r : BoxCases()) {
    // Corners in both orders give the same box.
    console.FillBox(r.right, r.bottom, r.left, r.top, kInk);
    const Extent ink = TakeExtent();
    const int left = std::max(r.left, 0);
    const int right = std::min(r.right, kW - 1);
    const int top = std::max(r.top, 0);
    const int bottom = std::min(r.bottom, kH - 1);
    const std::string where = "FillBox(" + std::to_string(r.left) + ", " + std::to_string(r.top) +
                              ", " + std::to_string(r.right) + ", " + std::to_string(r.bottom) +
                              ")";
    if (left > right || top > bottom) {
      EXPECT_EQ(ink.count, 0) << where;
      continue;
    }
    ASSERT_EQ(ink.count, static_cast<long>(right - left + 1) * (bottom - top + 1)) << where;
    ASSERT_TRUE(ink.left == left && ink.right == right && ink.top == top && ink.bottom == bottom)
        << where << ": ink spans x " << ink.left << ".." << ink.right << ", y " << ink.top << ".."
        << ink.bottom;
  }
}

TEST_F(DrawEdgesTest, DrawBoxDrawsExactlyTheClippedOutline) {
  const std::vector<Rect> cases = BoxCases();
  for (std::size_t i = 0; i < cases.size(); i += 7) {  // a sample: each a full-screen check
    const Rect& r = cases[i];
    console.DrawBox(r.left, r.bottom, r.right, r.top, kInk);
    ASSERT_TRUE(InkIsExactly([&](int x, int y) { return InkedIf(r.Edge(x, y)); }))
        << "DrawBox(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
  }
}

// A line's pixels, checked against the ideal segment: along the major axis every visible
// step carries exactly one pixel, no pixel lies more than half a pixel off the segment
// across it, and an end on the screen is drawn.
::testing::AssertionResult LineMatches(Point a, Point b, const std::vector<Point>& ink) {
  const bool xMajor = std::abs(b.x - a.x) >= std::abs(b.y - a.y);
  // Work in (major, minor) coordinates.
  auto major = [&](Point p) { return xMajor ? p.x : p.y; };
  auto minor = [&](Point p) { return xMajor ? p.y : p.x; };
  const int majorSize = xMajor ? kW : kH;
  const int minorSize = xMajor ? kH : kW;
  const int m0 = major(a);
  const int m1 = major(b);
  const double slope = m0 == m1 ? 0.0 : static_cast<double>(minor(b) - minor(a)) / (m1 - m0);
  auto ideal = [&](int m) { return minor(a) + slope * (m - m0); };
  constexpr double kHalf = 0.5 + 1e-9;

  std::vector<int> perStep(static_cast<std::size_t>(majorSize), 0);
  for (const Point& p : ink) {
    const int m = major(p);
    if (m < std::min(m0, m1) || m > std::max(m0, m1)) {
      return ::testing::AssertionFailure() << "pixel (" << p.x << ", " << p.y << ") past an end";
    }
    if (std::abs(minor(p) - ideal(m)) > kHalf) {
      return ::testing::AssertionFailure()
             << "pixel (" << p.x << ", " << p.y << ") is off the line by "
             << std::abs(minor(p) - ideal(m));
    }
    ++perStep[static_cast<std::size_t>(m)];
  }
  for (int m = std::max(std::min(m0, m1), 0); m <= std::min(std::max(m0, m1), majorSize - 1); ++m) {
    const double n = ideal(m);
    const int count = perStep[static_cast<std::size_t>(m)];
    // Safely inside: exactly one pixel; safely outside: none; at the border either.
    if (n >= 0.5 && n <= minorSize - 1.5 && count != 1) {
      return ::testing::AssertionFailure()
             << count << " pixels at " << (xMajor ? "x " : "y ") << m << " (ideal " << n << ")";
    }
    if ((n < -0.5 - 1e-9 || n > minorSize - 0.5 + 1e-9) && count != 0) {
      return ::testing::AssertionFailure() << "a pixel off the screen's edge got drawn";
    }
    if (count > 1) return ::testing::AssertionFailure() << count << " pixels at one step";
  }
  for (const Point& end : {a, b}) {
    if (end.x >= 0 && end.x < kW && end.y >= 0 && end.y < kH) {
      const bool found = std::any_of(ink.begin(), ink.end(),
                                     [&](const Point& p) { return p.x == end.x && p.y == end.y; });
      if (!found) return ::testing::AssertionFailure() << "an end on the screen is not drawn";
    }
  }
  return ::testing::AssertionSuccess();
}

TEST_F(DrawEdgesTest, LinesAnywhereInTheRangeDrawOnlyTheirVisiblePart) {
  std::vector<std::pair<Point, Point>> cases = {
      {{kLo, kLo}, {kHi, kHi}}, {{kHi, kLo}, {kLo, kHi}}, {{kLo, 100}, {kHi, 100}},
      {{320, kLo}, {320, kHi}}, {{kLo, kLo}, {kLo, kHi}}, {{kHi, kHi}, {kHi, kHi}},
      {{-1, -1}, {640, 200}},   {{kLo, 0}, {kHi, 199}},   {{0, kLo}, {639, kHi}},
      {{639, 0}, {kLo, kHi}},   {{kLo, -1}, {kHi, -1}},   {{kLo, 200}, {kHi, 200}}};
  // Lines between the screen's corners region and every edge point.
  for (int x : kXs) {
    for (int y : kYs) cases.push_back({{x, y}, {320 - x / 2, 100 - y / 2}});
  }
  Sampler sample;
  for (int i = 0; i < 1500; ++i) {
    cases.push_back({{sample.Coordinate(kXs, kW), sample.Coordinate(kYs, kH)},
                     {sample.Coordinate(kXs, kW), sample.Coordinate(kYs, kH)}});
  }
  for (const auto& [a, b] : cases) {
    console.DrawLine(a.x, a.y, b.x, b.y, kInk);
    ASSERT_TRUE(LineMatches(a, b, TakeInk()))
        << "DrawLine(" << a.x << ", " << a.y << ", " << b.x << ", " << b.y << ")";
  }
}

// A pixel lies on the outline when the ellipse passes through its 3 x 3 neighbourhood: the
// ellipse's equation is below 1 somewhere there and above 1 somewhere there.
bool NearEllipse(int x, int y, int cx, int cy, int rx, int ry) {
  double low = 1e300;
  double high = -1e300;
  for (int dy = -1; dy <= 1; ++dy) {
    for (int dx = -1; dx <= 1; ++dx) {
      const double u = static_cast<double>(x + dx - cx) / rx;
      const double v = static_cast<double>(y + dy - cy) / ry;
      const double f = u * u + v * v;
      low = std::min(low, f);
      high = std::max(high, f);
    }
  }
  return low <= 1.0 && high >= 1.0;
}

TEST_F(DrawEdgesTest, CirclesAnywhereDrawOnlyPixelsOfTheirOutline) {
  std::vector<Point> centres;
  for (int x : kXs) {
    for (int y : kYs) centres.push_back({x, y});
  }
  for (const Point& c : centres) {
    for (int r : kRadii) {
      console.DrawCircle(c.x, c.y, r, kInk);
      const std::vector<Point> ink = TakeInk();
      const int ry = CircleVerticalRadius(r);
      for (const Point& p : ink) {
        // A circle with no height is a row of 2 r + 1 pixels.
        const bool on = ry == 0 ? p.y == c.y && std::abs(p.x - c.x) <= r
                                : NearEllipse(p.x, p.y, c.x, c.y, r, ry);
        ASSERT_TRUE(on) << "DrawCircle(" << c.x << ", " << c.y << ", " << r << ") drew (" << p.x
                        << ", " << p.y << ")";
      }
    }
  }
}

// The largest circles, placed so that a flat stretch of their outline crosses the screen:
// a row of pixels across the whole width (or height), closed, so a fill stops at it.
TEST_F(DrawEdgesTest, HugeCircleArcsCrossTheScreenUnbroken) {
  const int r = kHi;
  const int ry = CircleVerticalRadius(r);
  struct Arc {
    Point centre;
    bool horizontal;  // the arc runs across every column; else down every row
    Point inside;     // a pixel inside the ellipse
  };
  const Arc arcs[] = {{{320, 100 + ry}, true, {320, 150}},
                      {{320, 100 - ry}, true, {320, 50}},
                      {{320 - r, 100}, false, {0, 100}},
                      {{320 + r, 100}, false, {639, 100}}};
  for (const Arc& arc : arcs) {
    console.DrawCircle(arc.centre.x, arc.centre.y, r, kInk);
    const std::vector<Point> ink = TakeInk();
    const int across = arc.horizontal ? kW : kH;
    std::vector<int> hits(static_cast<std::size_t>(across), 0);
    for (const Point& p : ink) {
      ASSERT_TRUE(NearEllipse(p.x, p.y, arc.centre.x, arc.centre.y, r, ry));
      ++hits[static_cast<std::size_t>(arc.horizontal ? p.x : p.y)];
    }
    for (int i = 0; i < across; ++i) {
      EXPECT_GE(hits[static_cast<std::size_t>(i)], 1)
          << "centre (" << arc.centre.x << ", " << arc.centre.y << ") gap at " << i;
    }

    // Filled from inside with the outline's colour, the paint stops at the arc.
    console.DrawCircle(arc.centre.x, arc.centre.y, r, kInk);
    console.FloodFill(arc.inside.x, arc.inside.y, kInk);
    const Point c = arc.centre;
    EXPECT_TRUE(InkIsExactly([&](int x, int y) {
      const double u = static_cast<double>(x - c.x) / r;
      const double v = static_cast<double>(y - c.y) / ry;
      const double f = u * u + v * v;
      // Inside is painted, outside is not; on the outline either way.
      if (NearEllipse(x, y, c.x, c.y, r, ry)) return Expect::kEither;
      return InkedIf(f < 1.0);
    })) << "fill inside centre ("
        << c.x << ", " << c.y << ")";
  }
}

TEST_F(DrawEdgesTest, FloodFillFromAnywhere) {
  for (int x : kXs) {
    for (int y : kYs) {
      // On a blank screen a fill from an on-screen pixel paints everything; from off the
      // screen it paints nothing.
      console.FloodFill(x, y, kInk);
      const bool on = x >= 0 && x < kW && y >= 0 && y < kH;
      ASSERT_EQ(TakeExtent().count, on ? kW * kH : 0) << "FloodFill(" << x << ", " << y << ")";
    }
  }
  // Bounded by a box whose sides lie far off the screen, the fill still stops at the sides
  // that are visible.
  console.DrawBox(kLo, 50, kHi, 150, kInk);
  console.FloodFill(320, 100, kInk);
  EXPECT_TRUE(InkIsExactly([](int, int y) { return InkedIf(y >= 50 && y <= 150); }));
}

TEST_F(DrawEdgesTest, SetPixelAnywhere) {
  for (int x : kXs) {
    for (int y : kYs) {
      console.SetPixel(x, y, kInk);
      const std::vector<Point> ink = TakeInk();
      if (x >= 0 && x < kW && y >= 0 && y < kH) {
        ASSERT_EQ(ink.size(), 1U) << x << ", " << y;
        EXPECT_TRUE(ink[0].x == x && ink[0].y == y) << x << ", " << y;
      } else {
        EXPECT_TRUE(ink.empty()) << x << ", " << y;
      }
    }
  }
}

}  // namespace
}  // namespace fd::test
