// The computer opponent's look at a picture: reading a match picture alone, and the whole
// look the wrapper takes when a changed picture is presented (copying the pixels, reading
// them, keeping what it saw). The picture is a real one: a match whose players face each
// other three rows apart, so both far figures, the dots and the crosshairs are on it.

#include <benchmark/benchmark.h>

#include <cstdint>

#include "app/game_keys.h"
#include "bot/bot_platform.h"
#include "bot/sight.h"
#include "console/console.h"
#include "game/match.h"
#include "platform/headless/headless_platform.h"
#include "platform/headless/key_script.h"

namespace fd::bench {
namespace {

struct Rig {
  Rig()
      : platform(HeadlessPlatform::Options{ParseKeyScript(R"(["\r"])")}),
        console(platform),
        match(console) {
    match.OpenMatch();
    match.state().player(1).facing = 3;
    match.state().player(2).mapY = 83;
    platform.AddKeys(ParseKeyScript(R"([{"idle": 1}])"));
    match.RunFrame();  // leaves the picture as the key wait showed it: marks wiped
    match.CheckSighting();
    match.DrawStatus();
    match.DrawMapDots();
    match.DrawCrosshairs();
  }
  HeadlessPlatform platform;
  Console console;
  Match match;
};

void ReadSightOfAMatch(benchmark::State& state) {
  Rig rig;
  const Picture picture = rig.console.screen().picture();
  Sight sight;
  for (auto _ : state) {
    sight = ReadSight(picture.pixels, picture.screen);
    benchmark::DoNotOptimize(sight);
  }
  // What was read, to show the picture holds what the look is timed on.
  state.counters["far_figures"] = (sight.player(1).figure == Figure::kFar ? 1 : 0) +
                                  (sight.player(2).figure == Figure::kFar ? 1 : 0);
  state.counters["dots"] = (sight.player(1).dotSeen ? 1 : 0) + (sight.player(2).dotSeen ? 1 : 0);
  state.counters["crosshairs"] =
      (sight.player(1).crosshairSeen ? 1 : 0) + (sight.player(2).crosshairSeen ? 1 : 0);
}
BENCHMARK(ReadSightOfAMatch);

void LookAtAChangedPicture(benchmark::State& state) {
  Rig rig;
  BotPlatform bot(rig.platform, kPlayerKeys, BotPlatform::Options{});
  Picture picture = rig.console.screen().picture();
  for (auto _ : state) {
    ++picture.version;
    bot.Present(picture);
  }
}
BENCHMARK(LookAtAChangedPicture);

}  // namespace
}  // namespace fd::bench

BENCHMARK_MAIN();
