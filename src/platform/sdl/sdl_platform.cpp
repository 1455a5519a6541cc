#include "platform/sdl/sdl_platform.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/os.h"
#include "platform/pc_clock.h"
#include "platform/pc_keyboard.h"
#include "platform/picture_convert.h"
#include "platform/sdl/event_wait.h"
#include "platform/sdl/sdl_resources.h"
#include "platform/sdl/sdl_sound.h"
#include "platform/sdl/sdl_window.h"

namespace fd {

// SDL's scancodes are the USB HID usage ids the key table is written in.
static_assert(SDL_SCANCODE_A == 0x04 && SDL_SCANCODE_GRAVE == 0x35 &&
              SDL_SCANCODE_KP_DIVIDE == 0x54 && SDL_SCANCODE_KP_0 == 0x62 &&
              SDL_SCANCODE_RETURN == kHidEnter && SDL_SCANCODE_KP_ENTER == kHidKeypadEnter &&
              SDL_SCANCODE_F11 == kHidF11 && SDL_SCANCODE_PAUSE == kHidPause &&
              SDL_SCANCODE_NONUSBACKSLASH == 0x64);

namespace {

// Whether SDL_VIDEODRIVER names `driver` (it may hold a comma-separated list).
bool DriverAskedFor(const char* driver) {
  const char* asked = std::getenv("SDL_VIDEODRIVER");
  if (asked == nullptr) return false;
  const std::size_t n = std::strlen(driver);
  for (const char* p = asked; *p != '\0';) {
    const char* end = std::strchr(p, ',');
    const std::size_t len = end != nullptr ? static_cast<std::size_t>(end - p) : std::strlen(p);
    if (len == n && SDL_strncasecmp(p, driver, n) == 0) return true;
    if (end == nullptr) break;
    p = end + 1;
  }
  return false;
}

std::string NoDisplayReason(const char* fellBackTo) {
  const bool x11 = std::getenv("DISPLAY") != nullptr;
  const bool wayland = std::getenv("WAYLAND_DISPLAY") != nullptr;
  std::string reason;
  if (!x11 && !wayland) {
    reason = "DISPLAY and WAYLAND_DISPLAY are not set";
  } else {
    reason = "could not connect to the display";
    if (const char* display = std::getenv(x11 ? "DISPLAY" : "WAYLAND_DISPLAY")) {
      reason += " ";
      reason += display;
    }
  }
  if (fellBackTo != nullptr) {
    reason += "; SDL fell back to its ";
    reason += fellBackTo;
    reason += " driver";
  }
  return reason;
}

constexpr std::size_t kImagePixels =
    static_cast<std::size_t>(kScreenWidth) * static_cast<std::size_t>(kScreenHeight);

}  // namespace

SdlPlatform::SdlPlatform(const PlayerKeys& keys, PollPacing pacing)
    : start_(std::chrono::steady_clock::now()),
      gamepads_(keys, [this](KeyPress press) { QueueKey(press); }),
      image_(kImagePixels) {
  pacer_ = PollPacer(pacing);
  // The platform ends the program on SIGINT and SIGTERM itself, between its calls.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // Without a GPU, SDL's own software renderer; the environment may still choose another.
  if (os::PreferSoftwareRenderer()) {
    SDL_SetHintWithPriority(SDL_HINT_RENDER_DRIVER, "software", SDL_HINT_DEFAULT);
    SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
  }
  // Idle frames keep their 100 ms even when every core is busy.
  os::RequestShortTimeSlice();
  // No compositor bypass: the game is a window among others.
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  // With no Wayland display named, only X11 (when DISPLAY is set) or else the console's
  // own display can take a window; asking the others would only print their complaints.
#if defined(__linux__)
  if (std::getenv("SDL_VIDEODRIVER") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr) {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, std::getenv("DISPLAY") != nullptr ? "x11" : "kmsdrm");
  }
#endif
  sdl_ = std::make_unique<SdlLibrary>(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
  if (!sdl_->ok()) throw NoDisplayError(NoDisplayReason(nullptr) + "; SDL says: " + SDL_GetError());
  // SDL quietly falls back to drivers that show nothing; those only count when asked for.
  const char* driver = SDL_GetCurrentVideoDriver();
  for (const char* invisible : {"offscreen", "dummy"}) {
    if (driver != nullptr && SDL_strcasecmp(driver, invisible) == 0 && !DriverAskedFor(invisible)) {
      throw NoDisplayError(NoDisplayReason(invisible));
    }
  }
  window_ = std::make_unique<SdlWindow>(baseTitle_);
  eventWait_ = std::make_unique<EventWait>(window_->handle());
  shownTitle_ = baseTitle_;
  // Keys are read by position; no text input or input method in between.
  SDL_StopTextInput();

  endWatch_ = std::make_unique<os::EndRequestWatch>();
  sound_ = std::make_unique<SdlSound>(start_);
  // Game controllers are an extra: without them the keyboard still serves both players.
  // The pads already connected are announced as arriving.
  SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER);
  FollowPads(Monotonic());
  DoHousekeeping(Monotonic(), Monotonic());
}

SdlPlatform::~SdlPlatform() {
  // The pads close while SDL still runs; the rest closes in reverse order of opening.
  gamepads_.CloseAll();
}

bool SdlPlatform::hasSound() const {
  return sound_->hasSound();
}

bool SdlPlatform::soundRunning() const {
  return sound_->running();
}

bool SdlPlatform::soundOpen() const {
  return sound_->open();
}

Micros SdlPlatform::toneRenderedAt() const {
  return sound_->toneRenderedAt();
}

bool SdlPlatform::fullscreen() const {
  return window_->fullscreen();
}

int SdlPlatform::drawnWidth() const {
  return window_->drawnWidth();
}

int SdlPlatform::drawnHeight() const {
  return window_->drawnHeight();
}

Micros SdlPlatform::Monotonic() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() -
                                                               start_)
      .count();
}

TimeOfDay SdlPlatform::LocalTime() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  const std::tm local = os::LocalCalendarTime(seconds);
  const auto sinceEpoch =
      std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch());
  const std::int64_t micros = ((sinceEpoch.count() % 1'000'000) + 1'000'000) % 1'000'000;
  const std::int64_t dayMicros =
      ((local.tm_hour * 60LL + local.tm_min) * 60LL + local.tm_sec) * 1'000'000LL + micros;
  return PcClockTime(dayMicros);
}

void SdlPlatform::ThrowIfEnded() const {
  if (quit_ || os::EndRequestWatch::Requested()) throw ProgramEnd{ProgramEnd::Why::kEnded, 0};
}

void SdlPlatform::TakeKeys(KeySink& sink, KeyAsk ask) {
  // The common path, ten thousand times a frame: an empty poll that only counts. The end
  // of the program and the event queue are looked at once every few polls.
  if (ask == KeyAsk::kPoll && pending_.empty()) {
    keyArrived_ = false;
    if (!sink.Empty()) {
      // A key another hand gave (the network's, through a platform in front of this one)
      // forgives the polls' unslept time as this window's own keys do.
      pacer_.KeyTaken(Monotonic());
      return;
    }
    const PollPacer::Step step = pacer_.EmptyPoll([this] { return Monotonic(); });
    if (step.kind == PollPacer::Step::Kind::kGoOn) return;
    ThrowIfEnded();
    if (step.kind == PollPacer::Step::Kind::kSleep) {
      SleepUntil(step.until, true);
    } else if (step.now - lastPump_ >= kPumpEvery ||
               pacer_.deadline() - pumpedAtDeadline_ >= kPumpEveryPolled) {
      PumpEvents();
      ThrowIfEnded();
    }
    return;
  }
  ThrowIfEnded();
  if (ask != KeyAsk::kPoll) {
    PumpEvents();
    ThrowIfEnded();
  }
  if (!pending_.empty()) {
    while (!pending_.empty()) {
      sink.Push(pending_.front());
      pending_.pop_front();
    }
    pacer_.KeyTaken(Monotonic());
  }
  keyArrived_ = false;
}

int SdlPlatform::PollKeys(KeySink& sink, int polls) {
  if (polls <= 0) return 0;
  // A key already waiting is the first poll's.
  if (!sink.Empty() || !pending_.empty()) {
    TakeKeys(sink, KeyAsk::kPoll);
    return 1;
  }
  ThrowIfEnded();
  const int made = pacer_.SleepOffPolls(
      polls, [this] { return Monotonic(); },
      [this](Micros until) {
        keyArrived_ = false;
        SleepUntil(until, true);
      },
      [this] { return !pending_.empty(); });
  // The key is the poll's that was due when it came; TakeKeys forgives the polls' unslept
  // time, so the picture that shows the key is not held back by it.
  if (!pending_.empty()) TakeKeys(sink, KeyAsk::kPoll);
  keyArrived_ = false;
  return made;
}

void SdlPlatform::WaitUntil(Micros deadline) {
  ThrowIfEnded();
  // A key that came in since the last look ends the wait at once.
  PumpEvents();
  ThrowIfEnded();
  if (keyArrived_) {
    keyArrived_ = false;
    return;
  }
  SleepUntil(deadline, false);
  keyArrived_ = false;
}

Micros SdlPlatform::NextWake(Micros until, Micros now) const {
  Micros wake = std::min(until, housekeepAt_);
  if (dirty_) wake = std::min(wake, std::max(nextShowAt_, now));
  if (latest_.cursorShown) wake = std::min(wake, NextCursorBlink(now));
  if (!padsRead()) wake = std::min(wake, padLookAt_ + kPadLookLate);
  return std::min(wake, gamepads_.nextRepeat());
}

void SdlPlatform::Wake() {
  woken_.store(true, std::memory_order_release);
  // Any event ends the wait on the queue; this one is otherwise ignored.
  SDL_Event event{};
  event.type = SDL_USEREVENT;
  SDL_PushEvent(&event);
  eventWait_->Ring();
}

void SdlPlatform::SleepUntil(Micros until, bool roundDown) {
  for (;;) {
    ThrowIfEnded();
    if (keyArrived_ || woken_.exchange(false, std::memory_order_acq_rel)) return;
    Micros now = Monotonic();
    ShowIfDue(now);
    Housekeep(now, until);
    now = Monotonic();
    if (now >= until) return;
    const Micros wake = NextWake(until, now);
    Micros ms = (wake - now) / 1000;
    if (wake == until && !roundDown && ms * 1000 < wake - now) ++ms;  // never wake early
    if (ms <= 0) {
      if (wake == until) {
        if (roundDown) return;  // less than a millisecond owed: the next polls carry it
        ms = 1;
      } else {
        ms = 1;  // a picture or blink due within the millisecond
      }
    }
    const int waitMs = static_cast<int>(std::min<Micros>(ms, 1'000'000));
    SDL_Event event;
    if (eventWait_->direct() && !padsRead()) {
      eventWait_->Sleep(waitMs);
      while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
        HandleEvent(event);
      }
    } else if (SDL_WaitEventTimeout(&event, waitMs) != 0) {
      HandleEvent(event);
      while (SDL_PollEvent(&event) != 0) HandleEvent(event);
    }
    NotePump();
  }
}

void SdlPlatform::Present(const Picture& picture) {
  const bool changed = picture.version != latest_.version || picture.pixels != latest_.pixels;
  // The common path, once a poll: nothing new and nothing held back.
  if (!changed && !dirty_ && !picture.cursorShown) return;
  ThrowIfEnded();
  if (changed) {
    latest_ = picture;
    dirty_ = true;
    // A new picture starts a frame: the empty polls before it first take their time, so
    // frames begin at the pace the polls set and not wherever the last sleep ended.
    if (const auto until = pacer_.FrameStart(Monotonic())) SleepUntil(*until, true);
  }
  ShowIfDue(Monotonic());
}

void SdlPlatform::ShowIfDue(Micros now) {
  if (latest_.pixels == nullptr) return;
  if (latest_.cursorShown && CursorBlinkOn(now) != shownCursorOn_) dirty_ = true;
  if (!dirty_ || now < nextShowAt_) return;
  Render(now);
}

void SdlPlatform::Render(Micros now) {
  dirty_ = false;
  const bool cursorOn = latest_.cursorShown && CursorBlinkOn(now);
  if (latest_.cursorShown) shownCursorOn_ = cursorOn;
  // Most new versions of the picture look the same as the last one shown (the game
  // repaints its marks every frame); drawing them again would cost the display's time for
  // nothing.
  const Shown look{latest_.background, cursorOn, latest_.screen, cursorOn ? latest_.cursorRow : 0,
                   cursorOn ? latest_.cursorColumn : 0};
  const bool changed = shownPixels_.Update(latest_);
  if (!redraw_ && look == shownLook_ && !changed) return;
  shownLook_ = look;
  ConvertPicture(latest_, cursorOn, PixelOrder::kArgb, image_);
  redraw_ = false;
  lastShownAt_ = Monotonic();
  window_->Draw(image_);
  ++framesShown_;
  // Counted from the end of the drawing, so a slow display is not asked to keep up.
  nextShowAt_ = Monotonic() + window_->refreshMicros();
}

void SdlPlatform::StartTone(int hz, Micros duration) {
  ThrowIfEnded();
  const Micros now = Monotonic();
  toneEnds_ = now + duration;
  if (!muted_) sound_->Start(hz, duration, now);
  housekeepAt_ = std::min(housekeepAt_, toneEnds_ + SdlSound::kPauseAfter);
}

void SdlPlatform::StopTone() {
  toneEnds_ = 0;
  const Micros now = Monotonic();
  sound_->Stop(now);
  housekeepAt_ = std::min(housekeepAt_, now + SdlSound::kPauseAfter);
}

bool SdlPlatform::ToneSounding() {
  return Monotonic() < toneEnds_;
}

}  // namespace fd
