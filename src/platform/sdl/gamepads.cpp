/*
 * Turns SDL controller events into key presses handed to one callback. HandleEvent finds the pad's
 * slot by its instance id and passes on buttons and stick moves; directions from the D-pad and the
 * stick meet in Hold, which presses the key when a direction goes down and sets when it repeats.
 * GiveRepeats later presses that key again. nextRepeat_ caches the earliest repeat of the pads, so
 * code that changes a repeat must also bring it up to date. Slots count from 0 here, while the key
 * table's players count from 1.
 */
#include "platform/sdl/gamepads.h"

#include <SDL.h>

#include <algorithm>
#include <utility>

namespace fd {

namespace {

constexpr std::uint8_t kEnter = 13;

// The pad's directions are the first four player actions, in the same order.
PlayerAction DirectionAction(int direction) {
  return static_cast<PlayerAction>(direction);
}

// Whether the stick holds a direction it has travelled `travel` (0..32768) towards.
bool StickHolds(bool wasHeld, int travel) {
  // With a travel of 7000, a held direction stays held (above 6000), but one not yet held does not
  // start (not above 8000).
  return travel > (wasHeld ? Gamepads::kReleaseZone : Gamepads::kDeadZone);
}

}  // namespace

Gamepads::Gamepads(const PlayerKeys& keys, std::function<void(KeyPress)> press)
    : keys_(keys), press_(std::move(press)) {}

Gamepads::~Gamepads() {
  CloseAll();
}

std::int32_t Gamepads::padOf(int player) const {
  if (player < 1 || player > kPlayers) return kNoPad;
  return pads_[static_cast<std::size_t>(player - 1)].id;
}

int Gamepads::PlayerOf(std::int32_t id) const {
  // Free slots carry kNoPad as their id, so without this test a failed id lookup, which SDL
  // reports as -1, would match a free slot.
  if (id == kNoPad) return -1;
  for (std::size_t i = 0; i < pads_.size(); ++i) {
    if (pads_[i].id == id) return static_cast<int>(i);
  }
  return -1;
}

bool Gamepads::HandleEvent(const SDL_Event& event, Micros now) {
  switch (event.type) {
    case SDL_CONTROLLERDEVICEADDED:
      // SDL names a new pad by its device index.
      Open(event.cdevice.which);
      return true;
    case SDL_CONTROLLERDEVICEREMOVED:
      // And a pad that left by its instance id.
      Close(event.cdevice.which);
      // The id goes along so that the pad just closed is not opened again if SDL still lists it.
      OpenWaiting(event.cdevice.which);
      return true;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
      if (const int player = PlayerOf(event.cbutton.which); player >= 0) {
        Button(player, event.cbutton.button, event.cbutton.state == SDL_PRESSED, now);
      }
      return true;
    case SDL_CONTROLLERAXISMOTION:
      if (const int player = PlayerOf(event.caxis.which); player >= 0) {
        Axis(player, event.caxis.axis, event.caxis.value, now);
      }
      return true;
    default:
      return false;
  }
}

void Gamepads::Open(int deviceIndex) {
  if (SDL_IsGameController(deviceIndex) != SDL_TRUE) return;
  // SDL announces the pads present at start-up, and a pad may be announced again.
  if (PlayerOf(SDL_JoystickGetDeviceInstanceID(deviceIndex)) >= 0) return;
  const auto free =
      std::find_if(pads_.begin(), pads_.end(), [](const Pad& pad) { return pad.id == kNoPad; });
  if (free == pads_.end()) return;  // both players have a pad; this one waits
  SDL_GameController* controller = SDL_GameControllerOpen(deviceIndex);
  // A failed open leaves the slot free, since its id is set only after this.
  if (controller == nullptr) return;
  *free = Pad{};
  free->id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller));
}

void Gamepads::Close(std::int32_t id) {
  const int player = PlayerOf(id);
  if (player < 0) return;
  if (SDL_GameController* controller = SDL_GameControllerFromInstanceID(id)) {
    SDL_GameControllerClose(controller);
  }
  // Clearing the slot also drops a direction held as the pad left, whose release will not come and
  // which would otherwise go on repeating.
  pads_[static_cast<std::size_t>(player)] = Pad{};
  UpdateNextRepeat();
}

void Gamepads::OpenWaiting(std::int32_t gone) {
  const int count = SDL_NumJoysticks();
  for (int i = 0; i < count; ++i) {
    if (SDL_JoystickGetDeviceInstanceID(i) != gone) Open(i);
  }
}

void Gamepads::CloseAll() {
  for (const Pad& pad : pads_) {
    if (pad.id == kNoPad) continue;
    if (SDL_GameController* controller = SDL_GameControllerFromInstanceID(pad.id)) {
      SDL_GameControllerClose(controller);
    }
  }
  pads_ = {};
  nextRepeat_ = kNever;
}

void Gamepads::LetGo() {
  for (Pad& pad : pads_) {
    const std::int32_t id = pad.id;
    // The id survives, so the pad keeps its player. A stick still pushed past the dead zone counts
    // as a new push at its next axis event.
    pad = Pad{};
    pad.id = id;
  }
  nextRepeat_ = kNever;
}

void Gamepads::Button(int player, int button, bool down, Micros now) {
  const auto give = [this, player](PlayerAction action) {
    press_(keys_.KeyFor(player + 1, action));
  };
  switch (button) {
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
      Hold(player, kLeft, false, down, now);
      return;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
      Hold(player, kRight, false, down, now);
      return;
    case SDL_CONTROLLER_BUTTON_DPAD_UP:
      Hold(player, kUp, false, down, now);
      return;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
      Hold(player, kDown, false, down, now);
      return;
    default:
      break;
  }
  // Only directions need their release, to end the repeat; the buttons below press their key once
  // and do not repeat.
  if (!down) return;
  switch (button) {
    case SDL_CONTROLLER_BUTTON_A:
      give(PlayerAction::kFire);
      break;
    case SDL_CONTROLLER_BUTTON_B:
      give(PlayerAction::kToggle);
      break;
    case SDL_CONTROLLER_BUTTON_X:
      give(PlayerAction::kReload);
      break;
    case SDL_CONTROLLER_BUTTON_Y:
      give(PlayerAction::kTurn);
      break;
    case SDL_CONTROLLER_BUTTON_LEFTSHOULDER:
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER:
      give(PlayerAction::kPing);
      break;
    case SDL_CONTROLLER_BUTTON_START:
      // Enter, for the briefing's and the end screen's prompts.
      press_(KeyPress::Char(kEnter));
      break;
    default:
      break;
  }
}

void Gamepads::Axis(int player, int axis, int value, Micros now) {
  const Pad& pad = pads_[static_cast<std::size_t>(player)];
  // Up on the stick is its negative end.
  if (axis == SDL_CONTROLLER_AXIS_LEFTX) {
    // Both ends are updated on every event, so a stick thrown from left to right in one step lets
    // go of left and presses right. At a value of -9000, left has travelled 9000 and is held,
    // while right has -9000 and is not.
    Hold(player, kLeft, true, StickHolds(pad.stick[kLeft], -value), now);
    Hold(player, kRight, true, StickHolds(pad.stick[kRight], value), now);
  } else if (axis == SDL_CONTROLLER_AXIS_LEFTY) {
    Hold(player, kUp, true, StickHolds(pad.stick[kUp], -value), now);
    Hold(player, kDown, true, StickHolds(pad.stick[kDown], value), now);
  }
}

void Gamepads::Hold(int player, Direction direction, bool fromStick, bool held, Micros now) {
  Pad& pad = pads_[static_cast<std::size_t>(player)];
  // Either source holds the direction, so pushing the stick left while D-pad left is down gives no
  // second press, and it ends only when both let go.
  const bool wasHeld = pad.dpad[direction] || pad.stick[direction];
  (fromStick ? pad.stick : pad.dpad)[direction] = held;
  const bool isHeld = pad.dpad[direction] || pad.stick[direction];
  if (isHeld == wasHeld) return;
  if (isHeld) {
    // As with held keys, the direction that went down last is the one that repeats.
    press_(keys_.KeyFor(player + 1, DirectionAction(direction)));
    pad.repeating = direction;
    pad.repeatAt = now + kRepeatDelay;
  } else if (pad.repeating == direction) {
    // Another direction still held does not take over the repeat; it has to go down again first.
    pad.repeating = -1;
    pad.repeatAt = kNever;
  }
  UpdateNextRepeat();
}

void Gamepads::GiveRepeats(Micros now) {
  for (std::size_t player = 0; player < pads_.size(); ++player) {
    Pad& pad = pads_[player];
    if (pad.repeating < 0 || now < pad.repeatAt) continue;
    press_(keys_.KeyFor(static_cast<int>(player) + 1, DirectionAction(pad.repeating)));
    // Keep the beat, but a repeat owed for longer than a beat starts it again from now.
    pad.repeatAt += kRepeatEvery;
    // A repeat due at 1,000,000 and given at 1,030,000 is next due at 1,100,000; given at
    // 1,250,000, that time has passed, so the next is 1,350,000.
    if (pad.repeatAt <= now) pad.repeatAt = now + kRepeatEvery;
  }
  UpdateNextRepeat();
}

void Gamepads::UpdateNextRepeat() {
  // With no pad repeating this stays at kNever, which keeps Repeat to its single comparison.
  nextRepeat_ = kNever;
  for (const Pad& pad : pads_) {
    if (pad.repeating >= 0) nextRepeat_ = std::min(nextRepeat_, pad.repeatAt);
  }
}

}  // namespace fd
