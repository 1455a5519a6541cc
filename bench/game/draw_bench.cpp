// Drawing costs of the match, on the headless platform with its clock frozen: one redraw of
// each forest view, one frame's status layer, one near figure with its flood fills and a
// fill of the whole screen. Each comes with its limit, a memset of as many bytes as the
// drawing writes pixels (overdraw counted), run in the same process; scripts/bench puts the
// two side by side. With --ping-frames=N it only draws N ping frames and prints the pixels
// they wrote, for callgrind to count their instructions (scripts/bench does).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "console/draw.h"
#include "game/match.h"
#include "platform/headless/headless_platform.h"

namespace fd::bench {
namespace {

constexpr int kW = kScreenWidth;
constexpr int kH = kScreenHeight;
constexpr std::size_t kScreenPixels = static_cast<std::size_t>(kW) * kH;

// A match on the graphics screen, as the frame loop sees it after the opening.
struct Rig {
  Rig() : platform(HeadlessPlatform::Options{}), console(platform), match(console) {
    console.SetGraphicsScreen();
    console.ClearScreen();
    match.DrawForestView(View::kTop);
    match.DrawForestView(View::kBottom);
  }
  // Moves the frozen clock on by one hundredth, so forests keep changing.
  void Tick() { platform.WaitUntil(platform.Monotonic() + 10'000); }

  HeadlessPlatform platform;
  Console console;
  Match match;
};

// Pixels on the screen with colour c.
std::size_t CountColour(const Screen& screen, std::uint8_t c) {
  std::size_t n = 0;
  for (int y = 0; y < kH; ++y) {
    const std::uint8_t* row = screen.Row(y);
    n += static_cast<std::size_t>(std::count(row, row + kW, c));
  }
  return n;
}

// Pixels a box (x1..x2, y1..y2, ends included) writes after clipping.
std::size_t BoxPixels(int x1, int y1, int x2, int y2) {
  const int left = std::max(std::min(x1, x2), 0);
  const int right = std::min(std::max(x1, x2), kW - 1);
  const int top = std::max(std::min(y1, y2), 0);
  const int bottom = std::min(std::max(y1, y2), kH - 1);
  if (left > right || top > bottom) return 0;
  return static_cast<std::size_t>(right - left + 1) * static_cast<std::size_t>(bottom - top + 1);
}

// Pixels one DrawCircle outline writes: drawn alone on a blank screen and counted.
std::size_t CirclePixels(int x, int y, int r) {
  Screen scratch;
  scratch.SetGraphicsScreen();
  DrawCircle(scratch, x, y, r, 15);
  return CountColour(scratch, 15);
}

// Pixels one filled circle (outline and its flood fill) writes, counted the same way.
std::size_t DiscPixels(int x, int y, int r) {
  Screen scratch;
  scratch.SetGraphicsScreen();
  DrawCircle(scratch, x, y, r, 15);
  FloodFill(scratch, x, y, 15);
  return CountColour(scratch, 15);
}

// The pixel writes of one forest redraw drawn with this generator (moved on by the redraw's
// draws) and clock reading. The game's trees are replayed with the same draws, so the count
// is exact for that forest; the geometry mirrors the forest view's (three boxes, thirty
// trees of a trunk box and 38 foliage rows).
std::size_t ForestPixels(View view, Random& random, float seconds) {
  const bool top = view == View::kTop;
  const int base0 = top ? 100 : 115;
  const int shift = top ? 0 : 100;
  const int trunkTop = top ? 50 : 150;
  const int offset0 = top ? 107 : 0;
  std::size_t total =
      top ? BoxPixels(0, 0, 640, 94) + BoxPixels(0, 85, 640, 94) + BoxPixels(0, 0, 640, 84)
          : BoxPixels(0, 106, 640, 200) + BoxPixels(0, 190, 640, 200) + BoxPixels(0, 106, 640, 189);
  for (int tree = 0; tree < 30; ++tree) {
    const int b = base0 - random.RandomDraw(25, seconds);
    const int x = random.RandomDraw(640, seconds);
    int k = random.RandomDraw(5, seconds) + offset0;
    total += BoxPixels(x - 5, b + shift, x + 5, trunkTop);
    for (int j = 1; j <= 75; j += 2) {
      k -= 2;
      total += BoxPixels(x - j, b - k, x + j, b - k);
    }
  }
  return total;
}

// The pixel writes of one forest redraw, averaged over many redraws.
double ForestPixelWrites(View view) {
  Rig rig;
  const float seconds = rig.console.SecondsSinceMidnight();
  Random random = rig.console.random();
  constexpr int kForests = 2000;
  std::size_t total = 0;
  for (int f = 0; f < kForests; ++f) {
    total += ForestPixels(view, random, seconds);
  }
  return static_cast<double>(total) / kForests;
}

// The pixel writes of one frame's status layer with both players at their starting cells:
// map box and strip with their outlines, 55 characters of status line, two arrows, two dots
// drawn and wiped, two crosshairs drawn and wiped, and the 12 characters of the confront
// line. A character is a whole 8 x 8 cell.
std::size_t StatusPixelWrites() {
  const MatchState s;
  auto outline = [](int x1, int y1, int x2, int y2) {
    return 2 * static_cast<std::size_t>(x2 - x1 + 1) + 2 * static_cast<std::size_t>(y2 - y1 + 1);
  };
  std::size_t n = BoxPixels(1, 75, 100, 125) + outline(1, 75, 100, 125) +
                  BoxPixels(100, 95, 639, 105) + outline(100, 95, 639, 105);
  n += (55 + 2 + 12) * 64;
  n += 2 * 2;
  for (const PlayerState& p : s.players) n += 2 * CirclePixels(p.aimX, p.aimY, 10);
  return n;
}

// The pixel writes of the first drawing of the near figure in the top view.
std::size_t NearFigurePixelWrites() {
  return BoxPixels(300, 40, 400, 94) + DiscPixels(350, 30, 30) + 2 * CirclePixels(340, 25, 3) +
         BoxPixels(315, 60, 330, 75) + DiscPixels(323, 63, 5);
}

// The drawing of a frame in which player 1 pings: the top forest view redrawn, and one
// frame's status layer drawn, taken as the picture the key poll hands the platform, and
// wiped. Out of line, so that an instruction counter can count this alone (valgrind
// --tool=callgrind --toggle-collect='*::PingFrame(*').
[[gnu::noinline]] void PingFrame(Rig& rig) {
  rig.match.DrawForestView(View::kTop);
  rig.match.DrawStatus();
  rig.match.DrawMapDots();
  rig.match.DrawCrosshairs();
  const Picture picture = rig.console.screen().picture();
  benchmark::DoNotOptimize(picture);
  rig.match.EraseMarks();
  rig.match.DrawConfrontLine();
}

// Draws `frames` ping frames, the clock moving on between them, and prints the pixels they
// wrote ("ping_pixels N", overdraw counted) for the instructions counted to be divided by.
void CountPingFrames(int frames) {
  Rig rig;
  const std::size_t status = StatusPixelWrites();
  std::size_t pixels = 0;
  for (int f = 0; f < frames; ++f) {
    Random random = rig.console.random();
    pixels += ForestPixels(View::kTop, random, rig.console.SecondsSinceMidnight()) + status;
    PingFrame(rig);
    rig.Tick();
  }
  std::printf("ping_frames %d\nping_pixels %zu\n", frames, pixels);
}

void BM_ForestView(benchmark::State& state, View view) {
  Rig rig;
  for (auto _ : state) {
    rig.match.DrawForestView(view);
    benchmark::ClobberMemory();
    rig.Tick();
  }
  state.counters["pixels"] = ForestPixelWrites(view);
}

void BM_StatusLayer(benchmark::State& state) {
  Rig rig;
  for (auto _ : state) {
    rig.match.DrawStatus();
    rig.match.DrawMapDots();
    rig.match.DrawCrosshairs();
    rig.match.EraseMarks();
    rig.match.DrawConfrontLine();
    benchmark::ClobberMemory();
  }
  state.counters["pixels"] = static_cast<double>(StatusPixelWrites());
}

// The first drawing of the near figure over a fresh forest, both fills doing their work
// (drawn again over itself, the fills find their seed already painted and stop at once).
// The forest is put back between drawings, outside the timed part.
void BM_NearFigure(benchmark::State& state) {
  Rig rig;
  Screen& screen = rig.console.screen();
  std::vector<std::uint8_t> forest(screen.Row(0), screen.Row(0) + kScreenPixels);
  for (auto _ : state) {
    std::memcpy(screen.Row(0), forest.data(), kScreenPixels);
    screen.Touch();
    const auto start = std::chrono::steady_clock::now();
    rig.match.DrawNearFigure(View::kTop);
    benchmark::ClobberMemory();
    const auto end = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
  }
  state.counters["pixels"] = static_cast<double>(NearFigurePixelWrites());
}

// The figure drawn again over itself, as every frame the players share a cell does.
void BM_NearFigureRepeated(benchmark::State& state) {
  Rig rig;
  rig.match.DrawNearFigure(View::kTop);
  for (auto _ : state) {
    rig.match.DrawNearFigure(View::kTop);
    benchmark::ClobberMemory();
  }
  state.counters["pixels"] = static_cast<double>(NearFigurePixelWrites());
}

void BM_FillScreen(benchmark::State& state) {
  Rig rig;
  int colour = 0;
  for (auto _ : state) {
    rig.console.FillBox(0, 0, kW - 1, kH - 1, colour);
    colour = (colour + 1) & 15;
    benchmark::ClobberMemory();
  }
  state.counters["pixels"] = static_cast<double>(kScreenPixels);
}

// The limit: one memset of `bytes` bytes, one byte per pixel as the screen holds them.
void BM_Memset(benchmark::State& state) {
  const auto bytes = static_cast<std::size_t>(state.range(0));
  std::vector<std::uint8_t> buffer(bytes);
  int colour = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(buffer.data());
    std::memset(buffer.data(), colour, bytes);
    colour = (colour + 1) & 15;
    benchmark::ClobberMemory();
  }
  state.counters["pixels"] = static_cast<double>(bytes);
}

}  // namespace
}  // namespace fd::bench

int main(int argc, char** argv) {
  using namespace fd::bench;
  // --ping-frames=N: only the frames to count instructions over, no benchmark.
  constexpr std::string_view kPingFrames = "--ping-frames=";
  if (argc == 2 && std::string_view(argv[1]).starts_with(kPingFrames)) {
    CountPingFrames(std::stoi(std::string(std::string_view(argv[1]).substr(kPingFrames.size()))));
    return 0;
  }
  const std::int64_t top = std::llround(ForestPixelWrites(fd::View::kTop));
  const std::int64_t bottom = std::llround(ForestPixelWrites(fd::View::kBottom));
  benchmark::RegisterBenchmark("ForestView/top", BM_ForestView, fd::View::kTop);
  benchmark::RegisterBenchmark("ForestView/bottom", BM_ForestView, fd::View::kBottom);
  benchmark::RegisterBenchmark("StatusLayer", BM_StatusLayer);
  benchmark::RegisterBenchmark("NearFigure", BM_NearFigure)->UseManualTime();
  benchmark::RegisterBenchmark("NearFigure/repeated", BM_NearFigureRepeated);
  benchmark::RegisterBenchmark("FillScreen", BM_FillScreen);
  // The limits, named by what they stand for.
  const std::vector<std::pair<std::string, std::int64_t>> limits = {
      {"Memset/ForestView/top", top},
      {"Memset/ForestView/bottom", bottom},
      {"Memset/StatusLayer", static_cast<std::int64_t>(StatusPixelWrites())},
      {"Memset/NearFigure", static_cast<std::int64_t>(NearFigurePixelWrites())},
      {"Memset/FillScreen", static_cast<std::int64_t>(kScreenPixels)}};
  for (const auto& [name, bytes] : limits) {
    benchmark::RegisterBenchmark(name.c_str(), BM_Memset)->Arg(bytes);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
