// Helpers for the gameplay tests on top of the match rig: a marker colour that the game
// never paints into a view, so a test can tell which views a procedure redrew; pressing one
// key for both players as a frame does; and comparing whole player records.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "game/match.h"
#include "match_rig.h"

namespace fd::test {

// Light magenta: a forest uses 0, 1, 2, 6 and 8, the figures 0, 1, 4, 8 and 14.
inline constexpr std::uint8_t kMarker = 13;

// The pixel bands of the two views.
inline constexpr int kTopBandTop = 0, kTopBandBottom = 94;
inline constexpr int kBottomBandTop = 106, kBottomBandBottom = 199;

inline void MarkViews(MatchRig& rig) {
  rig.console.FillBox(0, kTopBandTop, 639, kTopBandBottom, kMarker);
  rig.console.FillBox(0, kBottomBandTop, 639, kBottomBandBottom, kMarker);
}

inline int MarkerPixels(const Screen& screen, int top, int bottom) {
  int n = 0;
  for (int y = top; y <= bottom; ++y) {
    for (int x = 0; x < Screen::kWidth; ++x) n += screen.Pixel(x, y) == kMarker ? 1 : 0;
  }
  return n;
}

// After MarkViews: whether the view was wiped and drawn afresh, every marker pixel gone.
inline bool Redrawn(const Screen& screen, View view) {
  return view == View::kTop ? MarkerPixels(screen, kTopBandTop, kTopBandBottom) == 0
                            : MarkerPixels(screen, kBottomBandTop, kBottomBandBottom) == 0;
}

// After MarkViews: whether the view was left alone. Bottom-view trees may reach into the
// top view's ground (from y 87), so the top view is judged above it.
inline bool Untouched(const Screen& screen, View view) {
  constexpr int kRow = Screen::kWidth;
  return view == View::kTop ? MarkerPixels(screen, kTopBandTop, 86) == 87 * kRow
                            : MarkerPixels(screen, kBottomBandTop, kBottomBandBottom) == 94 * kRow;
}

// One frame's key handling, both players with the same key, without the rest of the frame.
inline void Press(MatchRig& rig, const std::string& key) {
  rig.state().key = key;
  rig.match.HandlePlayerKeys(1);
  rig.match.HandlePlayerKeys(2);
}

inline std::string Describe(const PlayerState& p) {
  std::string s;
  ForEachField(
      p, [&s](const char* name, int v) { s += std::string(name) + "=" + std::to_string(v) + " "; });
  return s;
}

}  // namespace fd::test
