// Game controllers as the players' keys. The first pad connected drives player 1 (the top
// view), the second player 2; each pad's buttons and directions become the key presses of
// its player's own keys, so the game sees nothing but keys. The keyboard keeps working for
// both players beside the pads. Pads come and go in any order: one that arrives takes the
// lowest free player, and a player whose pad is gone plays on the keyboard until another
// pad takes the free place. Held directions repeat like a held key.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <limits>

#include "platform/platform.h"
#include "platform/players.h"

union SDL_Event;

namespace fd {

class Gamepads {
 public:
  static constexpr int kPlayers = 2;
  static constexpr std::int32_t kNoPad = -1;  // no joystick instance id
  // Stick travel, of 32767, that holds a direction, and the travel below which a held
  // direction lets go again (a little less, so a stick resting near the edge does not
  // chatter).
  static constexpr int kDeadZone = 8000;
  static constexpr int kReleaseZone = 6000;
  // A held direction repeats like a held key: first after kRepeatDelay, then once every
  // kRepeatEvery (microseconds).
  static constexpr Micros kRepeatDelay = 500'000;
  static constexpr Micros kRepeatEvery = 100'000;
  static constexpr Micros kNever = std::numeric_limits<Micros>::max();

  // `press` receives every key press the pads give, in order: each player's actions as that
  // player's keys in `keys`, and Start as Enter.
  Gamepads(const PlayerKeys& keys, std::function<void(KeyPress)> press);
  ~Gamepads();
  Gamepads(const Gamepads&) = delete;
  Gamepads& operator=(const Gamepads&) = delete;

  // Takes a game controller event (a pad added or removed, a button, an axis) that came in
  // at `now` on the monotonic clock; false for any other event.
  bool HandleEvent(const SDL_Event& event, Micros now);
  // Gives the repeats of held directions due by `now`: at most one per pad, so a late
  // call gives no burst. Costs one comparison while nothing is due.
  void Repeat(Micros now) {
    if (now >= nextRepeat_) GiveRepeats(now);
  }
  // When the next repeat is due on the monotonic clock, or kNever while nothing repeats.
  [[nodiscard]] Micros nextRepeat() const { return nextRepeat_; }
  // The joystick instance id of the pad driving player 1 or 2, or kNoPad.
  [[nodiscard]] std::int32_t padOf(int player) const;
  // Whether any pad drives a player, so that its buttons and sticks must be read.
  [[nodiscard]] bool anyOpen() const { return pads_[0].id != kNoPad || pads_[1].id != kNoPad; }
  // Forgets the held directions, so nothing repeats until a direction is pushed again:
  // for when the window loses the focus and SDL stops passing on the pads' pushes.
  void LetGo();
  // Closes every pad (before SDL is shut down); later events open them again.
  void CloseAll();

 private:
  // In the order of the first four player actions.
  enum Direction : std::uint8_t { kLeft, kRight, kUp, kDown, kDirections };
  struct Pad {
    std::int32_t id = kNoPad;
    std::array<bool, kDirections> dpad{};   // D-pad buttons held
    std::array<bool, kDirections> stick{};  // left stick past the dead zone
    int repeating = -1;                     // the direction that repeats, or -1
    Micros repeatAt = kNever;               // when it next repeats
  };

  void Open(int deviceIndex);
  void Close(std::int32_t id);
  // Gives free players to pads that were connected while both players had one.
  void OpenWaiting(std::int32_t gone);
  [[nodiscard]] int PlayerOf(std::int32_t id) const;  // 0-based, or -1
  void Button(int player, int button, bool down, Micros now);
  void Axis(int player, int axis, int value, Micros now);
  // Sets the D-pad's or the stick's part of a direction; a direction that goes down gives
  // its key and starts repeating.
  void Hold(int player, Direction direction, bool fromStick, bool held, Micros now);
  void GiveRepeats(Micros now);
  void UpdateNextRepeat();

  PlayerKeys keys_;
  std::function<void(KeyPress)> press_;
  std::array<Pad, kPlayers> pads_{};
  Micros nextRepeat_ = kNever;
};

}  // namespace fd
