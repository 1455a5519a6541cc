// A replayed match as a function of its timeline of keys: the match run forward from its
// start, or from a point saved on the way, to a frame or to the program's end, saving points
// as it first passes them. A point is the match's state, the console's (the screen, the
// key queue, the generator, the tone) and where the replay's keys stood; the keys
// themselves are shared, never copied. The points are kept few however long the match: when
// there would be more than the most kept, every other one goes and the spacing doubles, so
// memory stays fixed and going back re-runs at most a fixed share of the match.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "console/console.h"
#include "game/match.h"
#include "game/match_state.h"
#include "platform/platform.h"
#include "replay/replay_keys.h"

namespace fd::app {

class MatchTimeline {
 public:
  static constexpr std::int64_t kFirstSpacing = 100;  // frames between points at first
  static constexpr std::size_t kMostPoints = 24;      // points kept at most
  static constexpr std::int64_t kNoEnd = std::numeric_limits<std::int64_t>::max();

  // The match runs on `platform`, whose keys and clock are `keys` (the platform itself, or
  // one in front of it that shows the pictures). With `mostPoints` 0 no point is kept.
  MatchTimeline(Platform& platform, replay::ReplayKeys& keys, std::int64_t spacing = kFirstSpacing,
                std::size_t mostPoints = kMostPoints);

  // Takes the match back to the last point at or before `frame`, or to its start (the
  // briefing still to come) when there is none. Returns the frame it is at.
  std::int64_t StartFrom(std::int64_t frame);
  // Runs the match from where it stands until it has run `until` frames, saving points on
  // the way; the program's end (ProgramEnd) and whatever the platform throws pass through.
  void Run(std::int64_t until = kNoEnd);

  [[nodiscard]] Match& match() { return *match_; }
  [[nodiscard]] const Match& match() const { return *match_; }
  [[nodiscard]] Console& console() { return *console_; }
  // Whether a player has fallen: the match is at its end screen.
  [[nodiscard]] bool Decided() const;
  [[nodiscard]] std::size_t points() const { return points_.size(); }
  [[nodiscard]] std::int64_t spacing() const { return spacing_; }

 private:
  struct Point {
    std::int64_t frame = 0;
    MatchState state;
    Console::Saved console;
    replay::ReplayKeys::Position keys;
  };

  void SaveIfDue();

  Platform& platform_;
  replay::ReplayKeys& keys_;
  std::int64_t spacing_;
  std::size_t mostPoints_;
  std::vector<Point> points_;
  std::optional<Console> console_;
  std::optional<Match> match_;
  bool opened_ = false;  // the match has passed its opening (briefing and forests)
};

}  // namespace fd::app
