// The SDL platform's events and keys: the event queue read into key presses and window
// changes, the window's own keys, the Pause key's hold, and the title's notes.
#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <mutex>

#include "platform/os.h"
#include "platform/pc_keyboard.h"
#include "platform/sdl/display.h"
#include "platform/sdl/sdl_platform.h"
#include "platform/sdl/sdl_sound.h"
#include "platform/sdl/sdl_window.h"

namespace fd {

namespace {

constexpr Micros kNever = std::numeric_limits<Micros>::max();
// How often a Pause hold looks whether the program was asked to end, milliseconds.
constexpr int kPausedLookMs = 250;

// The keypad keys that Num Lock turns from digits into cursor keys.
bool IsNumLockKey(SDL_Scancode code) {
  return code >= SDL_SCANCODE_KP_1 && code <= SDL_SCANCODE_KP_PERIOD;
}

// Keys that only change others; they neither reach the game nor end a Pause hold.
bool IsModifierKey(SDL_Scancode code) {
  switch (code) {
    case SDL_SCANCODE_LSHIFT:
    case SDL_SCANCODE_RSHIFT:
    case SDL_SCANCODE_LCTRL:
    case SDL_SCANCODE_RCTRL:
    case SDL_SCANCODE_LALT:
    case SDL_SCANCODE_RALT:
    case SDL_SCANCODE_LGUI:
    case SDL_SCANCODE_RGUI:
    case SDL_SCANCODE_CAPSLOCK:
    case SDL_SCANCODE_NUMLOCKCLEAR:
    case SDL_SCANCODE_SCROLLLOCK:
    case SDL_SCANCODE_MODE:
      return true;
    default:
      return false;
  }
}

std::string ComposeTitle(const std::string& base, const std::string& note, bool muted, bool paused,
                         bool numLockHint) {
  std::string title = base;
  if (!note.empty()) title += " - " + note;
  if (muted) title += std::string(" - ") + SdlPlatform::kMutedNote;
  if (paused) title += std::string(" - ") + SdlPlatform::kPausedNote;
  if (numLockHint) title += std::string(" - ") + SdlPlatform::kNumLockNote;
  return title;
}

}  // namespace

void SdlPlatform::SetTitle(std::string base) {
  baseTitle_ = std::move(base);
  UpdateTitle(Monotonic());
}

std::string SdlPlatform::title() const {
  const std::lock_guard lock(titleMutex_);
  return shownTitle_;
}

void SdlPlatform::SetMuted(bool muted) {
  muted_ = muted;
  if (muted_) sound_->Stop(Monotonic());
  UpdateTitle(Monotonic());
}

void SdlPlatform::SetVolume(int percent) {
  sound_->SetVolume(std::clamp(percent, 0, 100));
}

void SdlPlatform::SetFullscreen(bool on) {
  if (window_->fullscreen() != on) ToggleFullscreen();
}

void SdlPlatform::HandleClick(int x, int y) {
  if (!pointerKeys_ || paused()) return;
  // The click is in the window's coordinates; the picture was laid out in the renderer's
  // pixels, which a HiDPI window has more of.
  int width = 0;
  int height = 0;
  SDL_GetWindowSize(window_->handle(), &width, &height);
  if (width <= 0 || height <= 0) return;
  const int drawnWidth = window_->drawnWidth() > 0 ? window_->drawnWidth() : width;
  const int drawnHeight = window_->drawnHeight() > 0 ? window_->drawnHeight() : height;
  const DisplayLayout layout = ComputeLayout(drawnWidth, drawnHeight, kScreenWidth);
  const std::optional<TextCell> cell =
      TextCellAt(layout, static_cast<int>(static_cast<std::int64_t>(x) * drawnWidth / width),
                 static_cast<int>(static_cast<std::int64_t>(y) * drawnHeight / height));
  if (!cell) return;
  if (const std::optional<KeyPress> key = pointerKeys_(cell->row, cell->column)) QueueKey(*key);
}

void SdlPlatform::Paste() {
  char* text = SDL_GetClipboardText();
  if (text == nullptr) return;
  // Whatever the clipboard holds, no more than a pasted line can use is read.
  std::string pasted(text, strnlen(text, kMaxPaste));
  SDL_free(text);
  if (!pasted.empty()) paste_(std::move(pasted));
}

void SdlPlatform::ShowNote(std::string note) {
  const Micros now = Monotonic();
  note_ = std::move(note);
  noteUntil_ = now + kNoteShown;
  housekeepAt_ = std::min(housekeepAt_, noteUntil_);
  UpdateTitle(now);
}

void SdlPlatform::UpdateTitle(Micros now) {
  const bool hint = numLockHintUntil_ != 0 && now < numLockHintUntil_;
  const std::string& note = noteUntil_ != 0 && now < noteUntil_ ? note_ : std::string();
  const std::string title = ComposeTitle(baseTitle_, note, muted_, holding_, hint);
  const std::lock_guard lock(titleMutex_);
  if (title == shownTitle_) return;
  shownTitle_ = title;
  window_->SetTitle(shownTitle_);
}

void SdlPlatform::DoHousekeeping(Micros now, Micros sleepUntil) {
  Micros next = kNever;
  if (numLockHintUntil_ != 0) {
    if (now >= numLockHintUntil_) {
      numLockHintUntil_ = 0;
      UpdateTitle(now);
    } else {
      next = numLockHintUntil_;
    }
  }
  if (noteUntil_ != 0) {
    if (now >= noteUntil_) {
      noteUntil_ = 0;
      UpdateTitle(now);
    } else {
      next = std::min(next, noteUntil_);
    }
  }
  next = std::min(next, sound_->Housekeep(now, sleepUntil));
  housekeepAt_ = next;
}

void SdlPlatform::PumpEvents() {
  SDL_Event event;
  while (SDL_PollEvent(&event) != 0) HandleEvent(event);
  NotePump();
  Housekeep(lastPump_, lastPump_);
}

void SdlPlatform::NotePump() {
  lastPump_ = Monotonic();
  pumpedAtDeadline_ = pacer_.deadline();
  gamepads_.Repeat(lastPump_);
}

void SdlPlatform::HandleEvent(const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT:
      quit_ = true;
      break;
    case SDL_KEYDOWN:
      HandleKeyDown(event.key);
      break;
    case SDL_MOUSEBUTTONDOWN:
      // A tap comes as a click too (SDL makes one of each touch).
      if (event.button.button == SDL_BUTTON_LEFT) HandleClick(event.button.x, event.button.y);
      break;
    case SDL_CONTROLLERDEVICEADDED:
    case SDL_CONTROLLERDEVICEREMOVED:
      gamepads_.HandleEvent(event, Monotonic());
      FollowPads(Monotonic());
      break;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
    case SDL_CONTROLLERAXISMOTION:
      gamepads_.HandleEvent(event, Monotonic());
      break;
    case SDL_WINDOWEVENT:
      switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
          quit_ = true;
          break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
          gamepads_.LetGo();  // as held keys stop repeating
          break;
        case SDL_WINDOWEVENT_DISPLAY_CHANGED:
          window_->UpdateRefresh();
          redraw_ = dirty_ = true;
          break;
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
          redraw_ = dirty_ = true;
          break;
        default:
          break;
      }
      break;
    case SDL_RENDER_TARGETS_RESET:
      redraw_ = dirty_ = true;
      break;
    case SDL_RENDER_DEVICE_RESET:
      window_->ResetTextures();
      redraw_ = dirty_ = true;
      break;
    default:
      break;
  }
}

void SdlPlatform::FollowPads(Micros now) {
  const bool read = gamepads_.anyOpen();
  if (read != padsRead()) SDL_SetHint(SDL_HINT_AUTO_UPDATE_JOYSTICKS, read ? "1" : "0");
  padLookAt_ = read ? kNever : std::min(padLookAt_, now + kPadLookEvery);
}

void SdlPlatform::LookForPads(Micros now) {
  // The joysticks' own update finds the pads connected since the last look; their arrival
  // comes as events, which FollowPads then answers.
  SDL_JoystickUpdate();
  padLookAt_ = now + kPadLookEvery;
}

void SdlPlatform::HandleKeyDown(const SDL_KeyboardEvent& key) {
  const SDL_Scancode code = key.keysym.scancode;
  const auto mod = static_cast<unsigned>(key.keysym.mod);
  const bool alt = (mod & KMOD_ALT) != 0;
  const bool ctrl = (mod & KMOD_CTRL) != 0;
  // The window's own keys: Alt+Enter and F11 switch fullscreen and reach no game.
  if ((alt && (code == SDL_SCANCODE_RETURN || code == SDL_SCANCODE_KP_ENTER)) ||
      code == SDL_SCANCODE_F11) {
    if (key.repeat == 0) ToggleFullscreen();
    return;
  }
  // F8 turns the sound off and on, F12 saves a clip when a front-end asked for it; neither
  // reaches the game.
  if (code == SDL_SCANCODE_F8) {
    if (key.repeat == 0) SetMuted(!muted_);
    return;
  }
  if (code == SDL_SCANCODE_F12 && clipKey_) {
    if (key.repeat == 0) clipKey_();
    return;
  }
  if (code == SDL_SCANCODE_V && ctrl && !alt && paste_) {
    if (key.repeat == 0) Paste();
    return;
  }
  if (paused()) {
    // Faithful: the key that ends the PC's Pause is not passed on.
    if (key.repeat == 0 && code != SDL_SCANCODE_PAUSE && !IsModifierKey(code)) {
      resumeSeen_ = true;
    }
    return;
  }
  // Pause (without Ctrl, which makes it Break) holds the program, as the PC's BIOS did.
  if (code == SDL_SCANCODE_PAUSE && !ctrl) {
    if (key.repeat == 0) HoldPaused();
    return;
  }
  PcModifiers mods;
  mods.shift = (mod & KMOD_SHIFT) != 0;
  mods.ctrl = ctrl;
  mods.alt = alt;
  mods.capsLock = (mod & KMOD_CAPS) != 0;
  mods.numLock = (mod & KMOD_NUM) != 0;
  const std::optional<KeyPress> press = TranslatePcKey(static_cast<int>(code), mods);
  if (press) QueueKey(*press);
  // Faithful: with Num Lock off the keypad's digits are cursor keys, which the game ignores;
  // the title says why for a while.
  if (IsNumLockKey(code) && !mods.numLock) {
    const Micros now = Monotonic();
    numLockHintUntil_ = now + kNumLockHint;
    housekeepAt_ = std::min(housekeepAt_, numLockHintUntil_);
    UpdateTitle(now);
  }
}

void SdlPlatform::QueueKey(KeyPress press) {
  // A pad's button ends a Pause hold as a key does, and is not passed on either.
  if (paused()) {
    resumeSeen_ = true;
    return;
  }
  // Faithful: like the BIOS's 15-key buffer, a full queue drops the press.
  if (pending_.size() < kPendingKeys) pending_.push_back(press);
  keyArrived_ = true;
}

void SdlPlatform::ToggleFullscreen() {
  window_->ToggleFullscreen();
  redraw_ = dirty_ = true;
}

void SdlPlatform::HoldPaused() {
  resumeSeen_ = false;
  gamepads_.LetGo();
  // The title says "Paused" before paused() does, so whoever sees the hold sees its title.
  holding_ = true;
  Micros now = Monotonic();
  UpdateTitle(now);
  paused_.store(true, std::memory_order_release);
  // The picture stays as it stands, with any change not yet shown, under the front-end's
  // look if it has one; the picture itself comes back after the hold.
  const Picture held = latest_;
  if (pausedLook_ && latest_.pixels != nullptr) {
    latest_ = pausedLook_(latest_);
    dirty_ = redraw_ = true;
  }
  if (latest_.pixels != nullptr && dirty_) Render(now);
  // One event at a time, so the events after the resuming key are read as usual.
  while (!resumeSeen_ && !quit_ && !os::EndRequestWatch::Requested()) {
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, kPausedLookMs) != 0) HandleEvent(event);
    now = Monotonic();
    if (latest_.pixels != nullptr && redraw_) Render(now);
    Housekeep(now, now + kPausedLookMs * 1000);
  }
  if (pausedLook_ && held.pixels != nullptr) {
    latest_ = held;
    dirty_ = redraw_ = true;
  }
  holding_ = false;
  paused_.store(false, std::memory_order_release);
  UpdateTitle(Monotonic());
  NotePump();
}

}  // namespace fd
