/*
 * Stacks platform wrappers in front of a real platform, so that key requests enter at the
 * outermost one and pass inward. Keys travel back through the sink given with the request, which
 * may be wrapped on the way to turn them into one player's. Against a person, the bot wraps the
 * key translation; in a run, the bots wrap a frame limit, which ends the run by throwing
 * ProgramEnd.
 */
#include "app/computer_opponent.h"

#include <charconv>
#include <string_view>
#include <utility>

namespace fd::app {

namespace {

// Hands each key press on as the same action of one player.
class AsPlayerSink final : public KeySink {
 public:
  AsPlayerSink(KeySink& out, const PlayerKeys& keys, int player)
      : out_(out), keys_(keys), player_(player) {}
  [[nodiscard]] bool Empty() const override { return out_.Empty(); }
  void Push(KeyPress key) override { out_.Push(keys_.AsPlayer(key, player_)); }

 private:
  KeySink& out_;
  const PlayerKeys& keys_;
  int player_;
};

// The whole text must be one number in lo..hi: "2x" stops short of the end and gives -1, as do
// empty and overflowing text.
int ReadDigit(std::string_view text, int lo, int hi) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc{} || end != text.data() + text.size() || value < lo ||
      value > hi) {
    return -1;
  }
  return value;
}

}  // namespace

std::optional<BotSeat> ReadBotSeat(std::string_view text) {
  const std::size_t colon = text.find(':');
  BotSeat seat;
  // With no colon, substr takes the whole text, so "2" keeps the default level, while "2:" has an
  // empty level and is refused.
  seat.player = ReadDigit(text.substr(0, colon), 1, kPlayerCount);
  if (colon != std::string_view::npos) {
    seat.level = ReadDigit(text.substr(colon + 1), kLowestLevel, kHighestLevel);
  }
  if (seat.player < 0 || seat.level < 0) return std::nullopt;
  return seat;
}

void PersonAsPlayer::TakeKeys(KeySink& sink, KeyAsk ask) {
  if (ask != KeyAsk::kPoll) {
    inner().TakeKeys(sink, ask);
    return;
  }
  AsPlayerSink asPlayer(sink, keys_, player_);
  inner().TakeKeys(asPlayer, ask);
}

int PersonAsPlayer::PollKeys(KeySink& sink, int polls) {
  AsPlayerSink asPlayer(sink, keys_, player_);
  return inner().PollKeys(asPlayer, polls);
}

// Any seat but 2 counts as 1. The bot holds a reference to person_, which must therefore be
// declared first. The last option is false even when the bot is player 1, unlike in the runner.
VsComputer::VsComputer(Platform& inner, const PlayerKeys& keys, int level, int seat)
    : person_(inner, keys, seat == 2 ? 2 : 1),
      bot_(person_, keys, BotPlatform::Options{seat == 2 ? 1 : 2, level, false}) {}

std::string VsComputer::Title(int level, int seat) {
  const char* you = seat == 2 ? "you (bottom)" : "you (top)";
  const char* computer = seat == 2 ? "the computer (top)" : "the computer (bottom)";
  return std::string("Forest Duel: ") + you + " against " + computer + ", level " +
         std::to_string(LevelOf(level).number);
}

void RunnerOpponents::FrameLimit::TakeKeys(KeySink& sink, KeyAsk ask) {
  // The count is read only at a poll, so the caller may supply a counter whose match is not yet
  // built. With a limit of 100, the first poll after 100 frames throws.
  if (ask == KeyAsk::kPoll && frames_() >= maxFrames_) {
    throw ProgramEnd{ProgramEnd::Why::kScriptUsedUp, 0};
  }
  inner().TakeKeys(sink, ask);
}

int RunnerOpponents::FrameLimit::PollKeys(KeySink& sink, int polls) {
  if (polls > 0 && frames_() >= maxFrames_) throw ProgramEnd{ProgramEnd::Why::kScriptUsedUp, 0};
  return inner().PollKeys(sink, polls);
}

RunnerOpponents::RunnerOpponents(Platform& inner, const PlayerKeys& keys,
                                 const std::vector<BotSeat>& seats, std::int64_t maxFrames,
                                 std::function<std::int64_t()> frames)
    : limit_(std::make_unique<FrameLimit>(inner, maxFrames, std::move(frames))) {
  // With no seats the limit itself is the front; otherwise the last seat's bot is outermost.
  // Holding bots by pointer keeps these addresses valid as the vector grows.
  front_ = limit_.get();
  for (const BotSeat& seat : seats) {
    // Player 1 answers the opening prompt, as the person at the keyboard would.
    bots_.push_back(std::make_unique<BotPlatform>(
        *front_, keys, BotPlatform::Options{seat.player, seat.level, seat.player == 1}));
    front_ = bots_.back().get();
  }
}

}  // namespace fd::app
