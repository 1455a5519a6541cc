// The computer opponent in the programs: the platform wrappers that put it in front of the
// game. In the game and the page it plays one player against one person, who plays the
// other with either key cluster and any pad (player 1, the top view, unless asked); in the runner
// it may play either player or both, and a run that has a bot goes on after its script until the
// end screen or a frame limit.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bot/bot_platform.h"
#include "platform/platform_wrapper.h"
#include "platform/players.h"

namespace fd::app {

// Which player a bot plays, at which level.
struct BotSeat {
  int player = 2;
  int level = kDefaultLevel;
};

// Reads "PLAYER[:LEVEL]" (PLAYER 1 or 2, LEVEL 1..5, default 3); nothing when malformed.
[[nodiscard]] std::optional<BotSeat> ReadBotSeat(std::string_view text);

// One person plays `player`: every key press of either player's cluster, from the keyboard
// or a pad, becomes that player's key while the match polls for keys. Typed lines pass
// unchanged.
class PersonAsPlayer final : public PlatformWrapper {
 public:
  PersonAsPlayer(Platform& inner, const PlayerKeys& keys, int player)
      : PlatformWrapper(inner), keys_(keys), player_(player) {}
  void TakeKeys(KeySink& sink, KeyAsk ask) override;
  // A run of polls goes to the platform in one call, so that an idle frame stays one sleep.
  int PollKeys(KeySink& sink, int polls) override;

 private:
  PlayerKeys keys_;
  int player_;
};

// A person as player `seat` (1 top, 2 bottom) against the computer as the other player, in
// front of `inner`.
class VsComputer {
 public:
  VsComputer(Platform& inner, const PlayerKeys& keys, int level, int seat = 1);
  [[nodiscard]] Platform& platform() { return bot_; }
  // The window's title: who plays where, and the computer's level.
  [[nodiscard]] static std::string Title(int level, int seat = 1);

 private:
  PersonAsPlayer person_;
  BotPlatform bot_;
};

// The runner's bots in front of the headless platform, and the frame limit. `frames`
// tells how many frames the match has run.
class RunnerOpponents {
 public:
  RunnerOpponents(Platform& inner, const PlayerKeys& keys, const std::vector<BotSeat>& seats,
                  std::int64_t maxFrames, std::function<std::int64_t()> frames);
  [[nodiscard]] Platform& platform() { return *front_; }

 private:
  // Ends the run, as a used-up script does, when the match has run its frames.
  class FrameLimit final : public PlatformWrapper {
   public:
    FrameLimit(Platform& inner, std::int64_t maxFrames, std::function<std::int64_t()> frames)
        : PlatformWrapper(inner), maxFrames_(maxFrames), frames_(std::move(frames)) {}
    void TakeKeys(KeySink& sink, KeyAsk ask) override;
    // The frames do not move while a run of polls lasts: one look serves them all.
    int PollKeys(KeySink& sink, int polls) override;

   private:
    std::int64_t maxFrames_;
    std::function<std::int64_t()> frames_;
  };

  std::vector<std::unique_ptr<BotPlatform>> bots_;
  std::unique_ptr<FrameLimit> limit_;
  Platform* front_ = nullptr;
};

}  // namespace fd::app
