// The computer opponent as a platform wrapper: it stands in front of any platform, passes
// every call through, watches the pictures the game presents and, when the game polls for
// a key, adds its own player's key presses. It sees nothing but those pictures and the
// wrapped platform's monotonic clock, and presses keys at a human pace: each key answers a
// picture shown at least the level's reaction time before, keys come no faster than the
// level's cap, and it never puts a key in the queue while another is waiting.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "bot/brain.h"
#include "bot/levels.h"
#include "bot/sight.h"
#include "platform/platform_wrapper.h"
#include "platform/players.h"

namespace fd {

class BotPlatform final : public PlatformWrapper {
 public:
  struct Options {
    int player = 2;
    int level = kDefaultLevel;
    // Press Enter at the opening prompt (the headless runner's player 1 does; a bot that
    // plays against a person never types at a prompt).
    bool typesAtBriefing = false;
  };

  BotPlatform(Platform& inner, const PlayerKeys& keys, Options options);

  void Present(const Picture& picture) override;
  void TakeKeys(KeySink& sink, KeyAsk ask) override;
  // A run of polls in as few calls as the bot's pace allows: the polls that come before
  // the next moment it could press a key go to the platform in one call, as an idle
  // frame's polls do without a bot, and the bot looks again only at that moment. Each key
  // is pressed at the same poll as one poll at a time would press it, given polls of
  // kPollCost each.
  int PollKeys(KeySink& sink, int polls) override;
  // The time one of the game's empty key polls stands for, microseconds: what the
  // platforms pace them at, and the headless runner's virtual cost.
  static constexpr Micros kPollCost = 10;
  // While the bot has yet to answer the opening prompt, the line reader wakes at least as
  // often as usual, so the answer comes after the bot's reaction time and not a long sleep.
  [[nodiscard]] Micros LineWait() override;

  [[nodiscard]] const Level& level() const { return level_; }
  [[nodiscard]] int player() const { return options_.player; }

 private:
  struct Seen {
    Micros at = 0;              // when this content was first presented
    Micros takenInAt = 0;       // ... and when it is taken in: the reaction and a pause later
    std::uint64_t picture = 0;  // ... as the how-manyth picture presented
    Sight sight;
    bool perceived = false;
  };

  void Look(Micros now);
  // The earliest time a poll could press a key (max of Micros when none can before the
  // picture changes), microseconds.
  [[nodiscard]] Micros NextChance() const;
  // Takes in the pictures whose time has come; false while none has been.
  bool TakeIn(Micros now);
  // Whether what the last key did is in view by `now`.
  [[nodiscard]] bool EffectSeen(Micros now) const;
  void MaybePress(KeySink& sink, Micros now);
  void Rest(Micros now, bool effectSeen);

  PlayerKeys keys_;
  Options options_;
  Level level_;
  BotBrain brain_;
  BotRandom random_;
  bool seeded_ = false;

  std::vector<std::uint8_t> pixels_;  // the newest picture presented
  std::uint64_t version_ = 0;
  ScreenKind screen_ = ScreenKind::kText;
  bool cursorShown_ = false;
  bool showsMatch_ = false;  // the newest picture is the match, with no prompt waiting
  std::deque<Seen> seen_;    // pictures that differ, oldest first

  bool keyPressed_ = false;
  Micros lastKeyAt_ = 0;
  std::uint64_t presented_ = 0;       // pictures presented so far
  std::uint64_t lastKeyPicture_ = 0;  // pictures presented before the last key
  Micros nextKeyAt_ = 0;
  bool stepPaused_ = false;  // the pause before the next step has been taken
  PlayerAction lastAction_ = PlayerAction::kFire;
  Micros frameAfterKeyAt_ = -1;  // the first new picture after the last key; -1 none yet
  struct Pressed {
    Micros at;
    std::uint64_t picture;  // pictures presented before it
    PlayerAction action;
  };
  std::deque<Pressed> recent_;  // own keys not yet old enough to forget
  Micros wakeAt_ = 0;           // found nothing to do: nothing can change before this time

  Micros promptSince_ = -1;  // when the line reader first asked at the opening; -1 not yet
  bool typedAtBriefing_ = false;
};

}  // namespace fd
