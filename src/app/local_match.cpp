#include "app/local_match.h"

#include <string>
#include <vector>

#include "app/computer_opponent.h"
#include "app/game_keys.h"
#include "app/rematch.h"
#include "app/replay_files.h"
#include "app/replays.h"
#include "console/console.h"
#include "game/match.h"
#include "replay/replay_recorder.h"

namespace fd::app {

namespace {

std::optional<int> LoserOf(const Match& match) {
  const std::string result = MatchResult(match);
  if (result == "top wins") return 2;
  if (result == "bottom wins") return 1;
  return std::nullopt;
}

// Takes F12's clip action off the window however the match ends, since it reads the
// recorder that ends with it.
class ClipKeyScope {
 public:
  explicit ClipKeyScope(SdlPlatform& window) : window_(window) {}
  ~ClipKeyScope() { window_.SetClipKey({}); }
  ClipKeyScope(const ClipKeyScope&) = delete;
  ClipKeyScope& operator=(const ClipKeyScope&) = delete;

 private:
  SdlPlatform& window_;
};

}  // namespace

std::string LocalTitle(const LocalMatch& match) {
  return match.vsComputer ? VsComputer::Title(match.level, match.seat) : std::string("Forest Duel");
}

LocalOutcome PlayLocal(SdlPlatform& window, Platform& keyboard, const LocalMatch& match) {
  VsComputer computer(keyboard, kPlayerKeys, match.level, match.seat);
  const std::string title = LocalTitle(match);
  window.SetTitle(title);
  Platform& front = match.vsComputer ? computer.platform() : keyboard;
  const ClipKeyScope clipKey(window);
  std::optional<replay::ReplayRecorder> recorder;
  if (!match.noReplay) {
    recorder.emplace(front, replay::ReplayRecorder::Options{});
    window.SetClipKey([&window, &recorder] { window.ShowNote(SaveClip(recorder->Current())); });
  }
  std::vector<replay::Seat> seats(2);
  if (match.vsComputer) {
    seats[match.seat == 1 ? 1 : 0] = {replay::Seat::Who::kComputer, match.level};
  }
  LocalOutcome outcome;
  // However a match ended (its end screen, a closed window, an interrupt), it is kept.
  auto keep = [&recorder, &seats, &outcome](const Match& played) {
    outcome.loser = LoserOf(played);
    if (recorder) static_cast<void>(KeepReplay(FinishReplay(*recorder, played, seats, false)));
  };
  Console console(recorder ? static_cast<Platform&>(*recorder) : front);
  if (!match.rematch) {
    Match played(console);
    try {
      played.RunMatch();
    } catch (const ProgramEnd& end) {
      keep(played);
      outcome.exitCode = end.exitCode;
    }
    return outcome;
  }
  // One answer at the one keyboard speaks for both players. The question is asked under
  // the recorder, so that each match's replay holds only its own keys.
  MatchSeries series{console,
                     front,
                     {},
                     {},
                     [&window, &title, &keep](const Score& score, const Match& played) {
                       window.SetTitle(WithScore(title, score));
                       keep(played);
                     },
                     keep,
                     {}};
  if (recorder) series.carry = [&recorder](KeyPress key) { recorder->Carry(key); };
  RunMatches(series);
  return outcome;
}

}  // namespace fd::app
