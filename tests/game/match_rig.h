// A match on the headless platform for in-process tests: a key script, a frozen clock by
// default, the console and the match over them, and a few helpers to read the screen.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "console/font8x8.h"
#include "game/match.h"
#include "platform/headless/headless_platform.h"
#include "platform/headless/key_script.h"

namespace fd::test {

inline constexpr double kNoon = 43200.0;  // the runner's default clock, seconds

struct MatchRig {
  explicit MatchRig(std::string_view script = "[]", double clockSeconds = kNoon,
                    Micros pollMicros = 0)
      : platform(HeadlessPlatform::Options{ParseKeyScript(script), clockSeconds, pollMicros}),
        console(platform),
        match(console) {}

  // RunMatch until the program ends or the script is used up; returns why it stopped.
  ProgramEnd::Why Run() {
    try {
      match.RunMatch();
    } catch (const ProgramEnd& end) {
      return end.why;
    }
  }

  // The opening sequence, with Enter for the briefing prompt.
  void Open() {
    platform.AddKeys(ParseKeyScript(R"(["\r"])"));
    match.OpenMatch();
  }

  void AddIdleFrames(int frames) {
    platform.AddKeys(ParseKeyScript("[{\"idle\": " + std::to_string(frames) + "}]"));
  }
  void AddIdlePolls(std::int64_t polls) {
    ScriptItem idle;
    idle.kind = ScriptItem::Kind::kIdle;
    idle.idlePolls = polls;
    platform.AddKeys({idle});
  }

  const Screen& screen() const { return console.screen(); }
  MatchState& state() { return match.state(); }
  PlayerState& player(int n) { return match.state().player(n); }

  HeadlessPlatform platform;
  Console console;
  Match match;
};

// All 640 x 200 colour numbers of the screen, row by row.
inline std::vector<std::uint8_t> Pixels(const Screen& screen) {
  std::vector<std::uint8_t> out;
  out.reserve(static_cast<std::size_t>(Screen::kWidth * Screen::kHeight));
  for (int y = 0; y < Screen::kHeight; ++y) {
    for (int x = 0; x < Screen::kWidth; ++x) out.push_back(screen.Pixel(x, y));
  }
  return out;
}

// Whether text cell (row, column) shows character c: glyph pixels in colour fg, the rest in
// colour 0 (cells on the graphics screen are always painted with 0 behind the glyph).
inline ::testing::AssertionResult CellShows(const Screen& screen, int row, int column, char c,
                                            std::uint8_t fg) {
  const Glyph& glyph = GlyphFor(static_cast<std::uint8_t>(c));
  for (int gy = 0; gy < 8; ++gy) {
    for (int gx = 0; gx < 8; ++gx) {
      const bool on = (glyph[static_cast<std::size_t>(gy)] & (0x80U >> gx)) != 0;
      const int x = (column - 1) * 8 + gx;
      const int y = (row - 1) * 8 + gy;
      const std::uint8_t want = on ? fg : 0;
      if (screen.Pixel(x, y) != want) {
        return ::testing::AssertionFailure()
               << "cell " << row << "," << column << " ('" << c << "') pixel (" << x << ", " << y
               << ") is " << int{screen.Pixel(x, y)} << ", not " << int{want};
      }
    }
  }
  return ::testing::AssertionSuccess();
}

}  // namespace fd::test
