#include "game/match.h"

#include "game/terms.h"

namespace fd {

void Match::RunMatch() {
  OpenMatch();
  for (;;) RunFrame();
}

void Match::OpenMatch() {
  state_ = MatchState{};
  frames_ = 0;
  ShowWeaponBriefing();
  console_.SetGraphicsScreen();
  console_.ClearScreen();
  DrawForestView(View::kTop);
  DrawForestView(View::kBottom);
}

void Match::RunFrame() {
  CheckSighting();
  DrawStatus();
  DrawMapDots();
  DrawCrosshairs();
  WaitForKey();
  EraseMarks();
  DrawConfrontLine();
  if (state_.player(1).cooldown <= 0) HandlePlayerKeys(1);
  if (state_.player(2).cooldown <= 0) HandlePlayerKeys(2);
  StepAcrossEdges();
  for (PlayerState& p : state_.players) {
    if (p.cooldown > 0) --p.cooldown;
  }
  for (PlayerState& p : state_.players) {
    if (p.facing == kFacingWrap) p.facing = kFacingUp;
  }

  // Player 1's health is tested first, so it decides the end screen when both have fallen.
  int loser = 0;
  if (state_.player(1).health <= 0) {
    loser = 1;
  } else if (state_.player(2).health <= 0) {
    loser = 2;
  }
  // The frame that ends the match counts as well: it is counted before the end screen,
  // which never returns.
  ++frames_;
  if (loser != 0) ShowEndScreen(loser);
}

void Match::WaitForKey() {
  // At most 10,001 polls (the counter's 10,000 and the one that finds it full), the first
  // key ending them; the last poll's result is the frame's key. The console makes them in
  // one call that stops at the first key, so an idle frame is one wait rather than ten
  // thousand calls, and the single-precision counter is back at 0 between frames.
  state_.key = console_.PollKeyWithin(static_cast<int>(kKeyWaitPolls) + 1).key;
  state_.keyWaitCount = 0.0F;
}

void Match::ShowEndScreen(int loser) {
  console_.ClearScreen();
  // White text; the background colour becomes red, so the whole screen shows red.
  console_.SetColours(colour::kWhite, colour::kRed);
  if (loser == 1) {
    console_.PrintText("Player on top DIES!", EndLine::kYes);
    console_.PrintText("Player on bottom WINS!", EndLine::kYes);
  } else {
    console_.PrintText("Player on bottom DIES!", EndLine::kYes);
    console_.PrintText("Player on top WINS!", EndLine::kYes);
  }
  // Faithful: keys still queued from the match reach this line reader and are echoed on the
  // end screen before the typed line, as the keyboard buffer handed them over on the PC.
  // Whatever is typed only ends the match.
  static_cast<void>(console_.ReadLine(""));
  console_.EndProgram();
}

}  // namespace fd
