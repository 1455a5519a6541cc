// The cost of showing one picture: the 640 x 200 colour numbers converted through the
// palette table into the display's ARGB format and handed to SDL as the streaming
// texture's new contents; for comparison, the whole of the SDL platform's Present of a
// changed picture (conversion, texture, scaled drawing and the window's present); and one
// reading of the platform's time of day. Runs on SDL's dummy video driver unless
// SDL_VIDEODRIVER names another.

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "app/game_keys.h"
#include "platform/picture_convert.h"
#include "platform/platform.h"
#include "platform/sdl/sdl_platform.h"

namespace fd::bench {
namespace {

constexpr std::size_t kPixels = static_cast<std::size_t>(kScreenWidth) * kScreenHeight;

// A graphics-screen picture with every colour in it.
std::vector<std::uint8_t> TestPixels() {
  std::vector<std::uint8_t> pixels(kPixels);
  for (std::size_t i = 0; i < kPixels; ++i) pixels[i] = static_cast<std::uint8_t>((i / 7) & 15U);
  return pixels;
}

void BM_ConvertPicture(benchmark::State& state) {
  std::vector<std::uint8_t> pixels = TestPixels();
  std::vector<std::uint32_t> out(kPixels);
  Picture picture;
  picture.pixels = pixels.data();
  picture.screen = ScreenKind::kGraphics;
  for (auto _ : state) {
    ConvertPicture(picture, false, PixelOrder::kArgb, out);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
}

// Conversion and the texture update, as the platform does them, on a renderer of its own.
void BM_ConvertAndUpload(benchmark::State& state) {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    state.SkipWithError(SDL_GetError());
    return;
  }
  SDL_Window* window = SDL_CreateWindow("bench", 0, 0, 1280, 960, 0);
  SDL_Renderer* renderer = window != nullptr ? SDL_CreateRenderer(window, -1, 0) : nullptr;
  SDL_Texture* texture = renderer != nullptr ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888,
                                                                 SDL_TEXTUREACCESS_STREAMING,
                                                                 kScreenWidth, kScreenHeight)
                                             : nullptr;
  if (texture == nullptr) {
    state.SkipWithError(SDL_GetError());
  } else {
    std::vector<std::uint8_t> pixels = TestPixels();
    std::vector<std::uint32_t> image(kPixels);
    Picture picture;
    picture.pixels = pixels.data();
    picture.screen = ScreenKind::kGraphics;
    for (auto _ : state) {
      ConvertPicture(picture, false, PixelOrder::kArgb, image);
      SDL_UpdateTexture(texture, nullptr, image.data(), kScreenWidth * 4);
      benchmark::ClobberMemory();
    }
  }
  if (texture != nullptr) SDL_DestroyTexture(texture);
  if (renderer != nullptr) SDL_DestroyRenderer(renderer);
  if (window != nullptr) SDL_DestroyWindow(window);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// The platform's Present of a picture that changed, timed alone. The platform shows at most
// one picture a refresh, so each one waits out the refresh first, untimed.
void BM_PlatformPresent(benchmark::State& state) {
  try {
    SdlPlatform platform(kPlayerKeys);
    std::vector<std::uint8_t> pixels = TestPixels();
    Picture picture;
    picture.pixels = pixels.data();
    picture.screen = ScreenKind::kGraphics;
    for (auto _ : state) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      pixels[0] = static_cast<std::uint8_t>((pixels[0] + 1) & 15U);
      ++picture.version;
      const auto start = std::chrono::steady_clock::now();
      platform.Present(picture);
      const auto end = std::chrono::steady_clock::now();
      state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
    if (platform.framesShown() < static_cast<std::int64_t>(state.iterations())) {
      state.SkipWithError("a changed picture was held back");
    }
  } catch (const NoDisplayError& error) {
    state.SkipWithError(error.what());
  }
}

// One reading of the time of day, which every random draw makes (a forest redraw makes 90).
void BM_LocalTime(benchmark::State& state) {
  try {
    SdlPlatform platform(kPlayerKeys);
    for (auto _ : state) benchmark::DoNotOptimize(platform.LocalTime());
  } catch (const NoDisplayError& error) {
    state.SkipWithError(error.what());
  }
}

BENCHMARK(BM_ConvertPicture)->Name("ConvertPicture");
BENCHMARK(BM_LocalTime)->Name("LocalTime");
BENCHMARK(BM_ConvertAndUpload)->Name("ConvertAndUpload");
BENCHMARK(BM_PlatformPresent)
    ->Name("PlatformPresent")
    ->UseManualTime()
    ->Iterations(50)
    ->Repetitions(1);

}  // namespace
}  // namespace fd::bench

int main(int argc, char** argv) {
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
