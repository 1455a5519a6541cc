#include "platform/web/web_platform.h"

#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <array>
#include <cstddef>

#include "platform/palette.h"
#include "platform/pc_keyboard.h"
#include "platform/web/key_codes.h"

// The page's side of the platform, in JavaScript. The shell page owns the canvas and draws
// what fd_web_show hands it on its next animation frame. (Kept by hand: a C++ formatter
// would split JavaScript's operators.)
// clang-format off

// Listens before the game does: notes Caps Lock and Num Lock from each key event, and opens
// the audio on the first key press, since browsers start sound only after a user gesture.
EM_JS(void, fd_web_install, (), {
  Module.fdLocks = 0;
  Module.fdOpenAudio = function() {
    var a = Module.fdAudio;
    if (!a) {
      var C = window.AudioContext || window.webkitAudioContext;
      if (!C) return;
      try { a = Module.fdAudio = new C(); } catch (e) { return; }
    }
    if (a.state == "suspended") a.resume();
  };
  Module.fdKeyCapture = function(e) {
    if (e.getModifierState) {
      Module.fdLocks = (e.getModifierState("CapsLock") ? 1 : 0) |
                       (e.getModifierState("NumLock") ? 2 : 0);
    }
    Module.fdOpenAudio();
  };
  window.addEventListener("keydown", Module.fdKeyCapture, true);
});

EM_JS(void, fd_web_uninstall, (), {
  window.removeEventListener("keydown", Module.fdKeyCapture, true);
});

// Bit 0: Caps Lock on; bit 1: Num Lock on; as of the latest key event.
EM_JS(int, fd_web_locks, (), {
  return Module.fdLocks;
});

// Sleeps for ms milliseconds, or until fd_web_wake, giving the browser its turn.
EM_ASYNC_JS(void, fd_web_sleep, (double ms), {
  await new Promise(function(resolve) {
    var timer = setTimeout(function() { Module.fdWake = null; resolve(); }, ms);
    Module.fdWake = function() { clearTimeout(timer); Module.fdWake = null; resolve(); };
  });
});

EM_JS(void, fd_web_wake, (), {
  if (Module.fdWake) Module.fdWake();
});

EM_JS(double, fd_web_ms_since_midnight, (), {
  var d = new Date();
  return ((d.getHours() * 60 + d.getMinutes()) * 60 + d.getSeconds()) * 1000 +
         d.getMilliseconds();
});

EM_JS(void, fd_web_show, (const void* rgba, int width, int height), {
  if (window.fdPage) window.fdPage.show(HEAPU8.subarray(rgba, rgba + width * height * 4));
});

// The tone: a square wave at a fifth of full scale, fading in and out over 3 ms so it starts
// and stops without a click, as the desktop game's speaker does.
EM_JS(void, fd_web_tone_stop, (), {
  var n = Module.fdTone;
  if (!n) return;
  Module.fdTone = null;
  var t = Module.fdAudio.currentTime;
  n.g.gain.cancelScheduledValues(t);
  n.g.gain.setValueAtTime(n.g.gain.value, t);
  n.g.gain.linearRampToValueAtTime(0, t + 0.003);
  try { n.o.stop(t + 0.01); } catch (e) {}
});

EM_JS(void, fd_web_tone_start, (int hz, double seconds), {
  var a = Module.fdAudio;
  if (!a) return;
  var ramp = 0.003;
  var level = 0.2;
  var t = a.currentTime;
  var end = t + Math.max(seconds, 2 * ramp);
  var o = a.createOscillator();
  var g = a.createGain();
  o.type = "square";
  o.frequency.value = hz;
  g.gain.setValueAtTime(0, t);
  g.gain.linearRampToValueAtTime(level, t + ramp);
  g.gain.setValueAtTime(level, end - ramp);
  g.gain.linearRampToValueAtTime(0, end);
  o.connect(g);
  g.connect(a.destination);
  o.onended = function() {
    g.disconnect();
    if (Module.fdTone && Module.fdTone.o == o) Module.fdTone = null;
  };
  o.start(t);
  o.stop(end + 0.01);
  Module.fdTone = {o: o, g: g};
});

// clang-format on

namespace fd {

namespace {

// EMSCRIPTEN_EVENT_TARGET_WINDOW, without its C cast.
const char* const kWindow = reinterpret_cast<const char*>(2);

constexpr std::size_t kMaxArrived = 64;  // key presses held for the game at most

constexpr std::uint32_t Rgba(std::uint32_t rgb) {
  // The canvas's bytes are R, G, B, A in memory order: little-endian 0xAABBGGRR.
  return 0xFF000000U | (rgb & 0xFFU) << 16 | (rgb & 0xFF00U) | (rgb >> 16 & 0xFFU);
}

}  // namespace

WebPlatform::WebPlatform()
    : rgba_(static_cast<std::size_t>(kScreenWidth) * kScreenHeight, Rgba(kPalette[0])) {
  fd_web_install();
  emscripten_set_keydown_callback(kWindow, this, 0, &WebPlatform::OnKeyDown);
}

WebPlatform::~WebPlatform() {
  emscripten_set_keydown_callback(kWindow, nullptr, 0, nullptr);
  fd_web_uninstall();
  fd_web_tone_stop();
}

int WebPlatform::OnKeyDown(int /*eventType*/, const EmscriptenKeyboardEvent* event, void* self) {
  auto* platform = static_cast<WebPlatform*>(self);
  const int locks = fd_web_locks();
  PcModifiers mods;
  mods.shift = event->shiftKey != 0;
  mods.ctrl = event->ctrlKey != 0;
  mods.alt = event->altKey != 0;
  mods.capsLock = (locks & 1) != 0;
  mods.numLock = (locks & 2) != 0;
  if (auto key = TranslateBrowserKey(event->code, mods)) {
    if (platform->arrived_.size() < kMaxArrived) platform->arrived_.push_back(*key);
    ++platform->keysArrived_;
    fd_web_wake();
  }
  return PageTakesKey(event->code, mods, event->metaKey != 0) ? 1 : 0;
}

void WebPlatform::Present(const Picture& picture) {
  latest_ = picture;
  const bool cursorOn = picture.cursorShown && CursorOn(Monotonic());
  if (picture.version == shownVersion_ && cursorOn == shownCursor_) return;
  Render(cursorOn);
}

bool WebPlatform::CursorOn(Micros now) {
  return now / kCursorBlink % 2 == 0;
}

void WebPlatform::Render(bool cursorOn) {
  shownVersion_ = latest_.version;
  shownCursor_ = cursorOn;
  std::array<std::uint32_t, 16> colours{};
  for (std::size_t n = 0; n < colours.size(); ++n) {
    colours[n] = Rgba(ShownColour(static_cast<std::uint8_t>(n), latest_.background));
  }
  const std::size_t count = rgba_.size();
  for (std::size_t i = 0; i < count; ++i) rgba_[i] = colours[latest_.pixels[i] & 15U];
  if (cursorOn && latest_.cursorRow >= 1 && latest_.cursorRow <= kTextRows &&
      latest_.cursorColumn >= 1 && latest_.cursorColumn <= kTextColumns) {
    // The PC's text cursor: the two lowest pixel rows of the cell, light grey on the text
    // screen, white on the graphics screen.
    const std::uint32_t colour = colours[latest_.screen == ScreenKind::kText ? 7U : 15U];
    const int left = (latest_.cursorColumn - 1) * 8;
    for (int y = latest_.cursorRow * 8 - 2; y < latest_.cursorRow * 8; ++y) {
      for (int x = left; x < left + 8; ++x) {
        rgba_[static_cast<std::size_t>(y * kScreenWidth + x)] = colour;
      }
    }
  }
  fd_web_show(rgba_.data(), kScreenWidth, kScreenHeight);
}

void WebPlatform::TakeKeys(KeySink& sink, KeyAsk ask) {
  while (!arrived_.empty()) {
    sink.Push(arrived_.front());
    arrived_.pop_front();
  }
  if (ask != KeyAsk::kPoll || !sink.Empty()) return;
  // Each empty poll costs kPollMicros against a running deadline, slept off in a few
  // milliseconds at a time, so a frame's 10,001 polls last 100 ms without spinning. After
  // a long stretch of other work the deadline starts again from now.
  const Micros now = Monotonic();
  if (pollDeadline_ < now - kCatchUpLimit) pollDeadline_ = now;
  pollDeadline_ += kPollMicros;
  if (pollDeadline_ - now > kSleepAhead) Sleep(pollDeadline_);
}

void WebPlatform::WaitUntil(Micros deadline) {
  if (deadline > Monotonic()) Sleep(deadline);
}

void WebPlatform::Sleep(Micros until) {
  for (;;) {
    const Micros now = Monotonic();
    if (now >= until) return;
    // A blinking cursor wakes the sleep at each of its changes.
    Micros wake = until;
    if (latest_.pixels != nullptr && latest_.cursorShown) {
      wake = std::min(wake, (now / kCursorBlink + 1) * kCursorBlink);
    }
    const std::uint64_t keys = keysArrived_;
    fd_web_sleep(static_cast<double>(wake - now) / 1000.0);
    if (keysArrived_ != keys) return;
    if (latest_.pixels != nullptr && latest_.cursorShown) {
      const bool cursorOn = CursorOn(Monotonic());
      if (cursorOn != shownCursor_) Render(cursorOn);
    }
  }
}

void WebPlatform::StartTone(int hz, Micros duration) {
  toneEndsAt_ = Monotonic() + duration;
  fd_web_tone_start(hz, static_cast<double>(duration) / 1e6);
}

void WebPlatform::StopTone() {
  toneEndsAt_ = 0;
  fd_web_tone_stop();
}

bool WebPlatform::ToneSounding() {
  return Monotonic() < toneEndsAt_;
}

TimeOfDay WebPlatform::LocalTime() {
  // The PC's clock counted timer ticks of 65536 / 1193180 s since midnight and gave the time
  // of day from the tick count, to the hundredth below, so it moves 18.2 times a second.
  constexpr std::int64_t kTimerHz = 1'193'180;
  constexpr std::int64_t kTickCount = 65'536;  // timer counts per tick
  const auto ms = static_cast<std::int64_t>(fd_web_ms_since_midnight());
  const std::int64_t ticks = ms * kTimerHz / (kTickCount * 1000);
  const std::int64_t hundredths = ticks * kTickCount * 100 / kTimerHz;
  TimeOfDay t;
  t.hundredths = static_cast<int>(hundredths % 100);
  t.seconds = static_cast<int>(hundredths / 100 % 60);
  t.minutes = static_cast<int>(hundredths / 6000 % 60);
  t.hours = static_cast<int>(hundredths / 360000 % 24);
  return t;
}

Micros WebPlatform::Monotonic() {
  return static_cast<Micros>(emscripten_get_now() * 1000.0);
}

}  // namespace fd
