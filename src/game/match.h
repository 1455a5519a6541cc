// The match: the game's procedures over one MatchState, drawing through the console. Each
// procedure takes nothing, or the player (1 top, 2 bottom) or the view it acts on. The
// definitions live one file per concern: the frame loop here in match.cpp, then forest,
// status, briefing, controls, stepping, sighting and shots.
#pragma once

#include <cstdint>

#include "console/console.h"
#include "game/match_state.h"
#include "game/terms.h"

namespace fd {

class Match {
 public:
  static constexpr float kKeyWaitPolls = 10000.0F;  // the key wait's bound, extra polls

  explicit Match(Console& console) : console_(console) {}

  // The program's entry: briefing, graphics screen, both forests, then frames until a
  // player's health is 0 or below. Never returns; ends through ShowEndScreen.
  [[noreturn]] void RunMatch();
  // The opening sequence up to the frame loop, and one frame, for RunMatch and for tests.
  void OpenMatch();
  void RunFrame();
  void WaitForKey();
  [[noreturn]] void ShowEndScreen(int loser);

  // Forest views.
  void DrawForestView(View view);

  // Status display and map.
  void DrawStatus();
  void DrawMapDots();
  void DrawCrosshairs();
  void EraseMarks();
  void DrawConfrontLine();

  // Player controls, map stepping, sighting, shots.
  void HandlePlayerKeys(int player);
  void StepAcrossEdges();
  void CheckSighting();
  void DrawNearFigure(View view);
  void DrawFarFigure(View view);
  void FireShot(int shooter);

  // The weapon briefing on the start-up text screen.
  void ShowWeaponBriefing();

  MatchState& state() { return state_; }
  [[nodiscard]] const MatchState& state() const { return state_; }
  // Frames whose health tests have run.
  [[nodiscard]] std::int64_t frames() const { return frames_; }
  // Takes the match back to a frame boundary it passed, with the state it had there (the
  // console is taken back with it by whoever saved both), for a replay going back.
  void Resume(const MatchState& state, std::int64_t frames) {
    state_ = state;
    frames_ = frames;
  }

 private:
  Console& console_;
  MatchState state_;
  std::int64_t frames_ = 0;
};

}  // namespace fd
