// Scripted people to measure the computer opponent against: simple players with a fixed
// plan, a key rate and a reaction time, who like the computer see only the pictures the
// game shows. The charger walks into the opponent's cell and fires, the turret stands,
// turns to face the opponent and fires whenever the figure shows, and the blind walker
// presses a fixed key script without looking. None of them knows the match behind the
// picture.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>

#include "bot/sight.h"
#include "platform/platform_wrapper.h"
#include "platform/players.h"

namespace fd::test {

enum class Plan : std::uint8_t { kCharger, kTurret, kBlindWalker };

struct Person {
  Plan plan = Plan::kCharger;
  Micros keyInterval = 250'000;  // time between two keys, microseconds
  Micros reaction = 250'000;     // from a picture shown to a key it can cause, microseconds
};

[[nodiscard]] const char* NameOf(Plan plan);

class ScriptedPerson final : public PlatformWrapper {
 public:
  ScriptedPerson(Platform& inner, const PlayerKeys& keys, int player, Person person);

  void Present(const Picture& picture) override;
  void TakeKeys(KeySink& sink, KeyAsk ask) override;
  // The polls before the person's next chance to press a key in one call to the platform,
  // each key at the poll that one poll at a time would press it (polls of 10 microseconds).
  int PollKeys(KeySink& sink, int polls) override;

 private:
  struct Seen {
    Micros at;              // when the picture was shown
    std::uint64_t picture;  // the how-manyth picture shown
    Sight sight;
  };
  struct Pressed {
    std::uint64_t picture;  // pictures shown before it
    PlayerAction action;
  };

  // When the next poll could press a key at the soonest (max of Micros: not before the
  // picture changes), microseconds.
  [[nodiscard]] Micros NextChance() const;
  [[nodiscard]] std::optional<PlayerAction> Decide(const Seen& seen);
  [[nodiscard]] std::optional<PlayerAction> Charge(const Sight& sight, int dx, int dy,
                                                   int ammo) const;
  [[nodiscard]] std::optional<PlayerAction> Guard(const Sight& sight, int dx, int dy,
                                                  int ammo) const;

  PlayerKeys keys_;
  int player_;
  Person person_;
  std::uint64_t version_ = 0;
  std::uint64_t shown_ = 0;  // pictures shown so far
  bool showsMatch_ = false;  // the newest picture is the match with no prompt waiting
  std::deque<Seen> seen_;    // pictures shown, oldest first
  std::deque<Pressed> pressed_;
  Micros nextKeyAt_ = 0;
  bool travel_ = false;  // the match starts in aim mode; kept from its own keys
  bool knowOwn_ = false, knowOther_ = false;
  int ownX_ = 0, ownY_ = 0, otherX_ = 0, otherY_ = 0;  // the dots, as last seen
  std::size_t scriptAt_ = 0;                           // the blind walker's next key
};

}  // namespace fd::test
