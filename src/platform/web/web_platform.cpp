#include "platform/web/web_platform.h"

#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <array>
#include <cstddef>

#include "platform/palette.h"
#include "platform/pc_clock.h"
#include "platform/pc_keyboard.h"
#include "platform/picture_convert.h"
#include "platform/web/key_codes.h"

// The page's side of the platform, in JavaScript. The shell page owns the canvas, the
// cursor and the caption (window.fdPage). (Kept by hand: a C++ formatter would split
// JavaScript's operators.)
// clang-format off

// Listens before the game does: notes Caps Lock and Num Lock from each key event, and opens
// the audio on the first key press, since browsers start sound only after a user gesture.
// A running audio context costs the browser time even when silent, so it is suspended
// after two quiet seconds and woken again by a key (ahead of the tone it may bring) or a
// tone.
EM_JS(void, fd_web_install, (), {
  Module.fdLocks = 0;
  // What else than a key ends the program's sleep (a datagram that came, say) calls this.
  Module.fdWakes = 0;
  Module.fdWakeUp = function() {
    Module.fdWakes++;
    if (Module.fdWake) Module.fdWake();
  };
  Module.fdWakeAudio = function() {
    var a = Module.fdAudio;
    clearTimeout(Module.fdQuietTimer);
    if (a.state == "suspended") {
      var p = a.resume();
      if (p && p.catch) p.catch(function() {});
    }
  };
  Module.fdQuiet = function() {
    clearTimeout(Module.fdQuietTimer);
    Module.fdQuietTimer = setTimeout(function() {
      var a = Module.fdAudio;
      if (a && !Module.fdTone && a.state == "running") a.suspend();
    }, 2000);
  };
  Module.fdOpenAudio = function() {
    if (!Module.fdAudio) {
      var C = window.AudioContext || window.webkitAudioContext;
      if (!C) return;
      try { Module.fdAudio = new C(); } catch (e) { return; }
    }
    Module.fdWakeAudio();
    if (!Module.fdTone) Module.fdQuiet();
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
  clearTimeout(Module.fdQuietTimer);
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

// How many times Module.fdWakeUp has been called.
EM_JS(int, fd_web_wakes, (), {
  return Module.fdWakes;
});

// The on-screen pad (touch_pad.js), shown on a touch screen.
EM_JS(void, fd_web_pad_show, (), {
  if (Module.fdPad) Module.fdPad.show();
});

EM_JS(double, fd_web_ms_since_midnight, (), {
  var d = new Date();
  return ((d.getHours() * 60 + d.getMinutes()) * 60 + d.getSeconds()) * 1000 +
         d.getMilliseconds();
});

// The page's side of showing: a new picture, the cursor (x < 0: none), the caption.
EM_JS(void, fd_web_show, (const void* rgba, int width, int height), {
  if (window.fdPage) window.fdPage.show(HEAPU8.subarray(rgba, rgba + width * height * 4));
});

EM_JS(void, fd_web_cursor, (int x, int y, int rgb, double blinkMs), {
  if (window.fdPage) window.fdPage.cursor(x, y, rgb, blinkMs);
});

// Adds `note` to the page's caption (an empty one: none), for `ms` milliseconds if above 0.
EM_JS(void, fd_web_note, (const char* note, double ms), {
  if (window.fdPage) window.fdPage.note(UTF8ToString(note), ms);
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
  // The page's mute button silences the tone; the game's timing of it stays the same.
  if (!a || Module.fdMuted) return;
  Module.fdWakeAudio();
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
    if (!Module.fdTone) Module.fdQuiet();
  };
  o.start(t);
  o.stop(end + 0.01);
  Module.fdTone = {o: o, g: g};
});

// clang-format on

namespace fd {

namespace {

WebPlatform* padOwner = nullptr;  // the platform whose pad is shown

// EMSCRIPTEN_EVENT_TARGET_WINDOW, without its C cast.
const char* const kWindow = reinterpret_cast<const char*>(2);

constexpr std::size_t kMaxArrived = 64;  // key presses held for the game at most
constexpr double kHoldStepMs = 60'000;   // a hold sleeps this long at a time, ms
// The canvas's bytes are R, G, B, A in memory order.
constexpr PixelOrder kCanvasOrder = PixelOrder::kAbgr;

}  // namespace

WebPlatform::WebPlatform()
    : pacer_(kPacing),
      rgba_(static_cast<std::size_t>(kScreenWidth) * kScreenHeight,
            MakeColourTable(0, kCanvasOrder)[0]) {
  fd_web_install();
  emscripten_set_keydown_callback(kWindow, this, 0, &WebPlatform::OnKeyDown);
}

WebPlatform::~WebPlatform() {
  if (padOwner == this) padOwner = nullptr;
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
  const PageKey key = ReadPageKey(event->code, mods, event->metaKey != 0, platform->paused_);
  if (key.pause) {
    // Keys come in while the program sleeps; the hold begins where this sleep ends.
    platform->paused_ = true;
    fd_web_note(kPausedNote, 0);
  } else if (key.resume) {
    platform->paused_ = false;
    fd_web_note("", 0);
    fd_web_wake();
  }
  // Faithful: with Num Lock off the keypad's digits are cursor keys, which the game
  // ignores; the caption says why for a while.
  if (key.numLockOff) fd_web_note(kNumLockNote, static_cast<double>(kNumLockHint) / 1000.0);
  if (key.press) platform->Arrived(*key.press);
  return key.taken ? 1 : 0;
}

void WebPlatform::Arrived(KeyPress key) {
  if (arrived_.size() < kMaxArrived) arrived_.push_back(key);
  ++keysArrived_;
  fd_web_wake();
}

void WebPlatform::ShowPad(const std::array<KeyPress, kPadButtons>& keys) {
  padKeys_ = keys;
  padOwner = this;
  fd_web_pad_show();
}

std::array<KeyPress, WebPlatform::kPadButtons> WebPlatform::PadKeys(const PlayerKeys& keys,
                                                                    int player) {
  std::array<KeyPress, kPadButtons> out{};
  for (std::size_t i = 0; i < kPlayerActions; ++i) {
    out[i] = keys.KeyFor(player, static_cast<PlayerAction>(i));
  }
  out[kPlayerActions] = KeyPress::Char(13);  // Enter
  return out;
}

void WebPlatform::PadPressed(int button) {
  if (button < 0 || button >= kPadButtons) return;
  if (paused_) {
    // Like any key, a button ends a Pause hold and reaches no game.
    paused_ = false;
    fd_web_note("", 0);
    fd_web_wake();
    return;
  }
  Arrived(padKeys_[static_cast<std::size_t>(button)]);
}

void WebPlatform::Present(const Picture& picture) {
  if (presentedAny_ && picture.version == presentedVersion_) return;
  presentedAny_ = true;
  presentedVersion_ = picture.version;
  if (const auto until = pacer_.FrameStart(Monotonic())) Sleep(*until, true);
  ShowIfChanged(picture);
  ShowCursor(picture);
}

void WebPlatform::ShowIfChanged(const Picture& picture) {
  // Most new versions of the picture look the same as the last one shown (the game
  // repaints its marks every frame); handing them over would cost the page a redraw.
  const bool changed = shownPixels_.Update(picture);
  if (picture.background == shownBackground_ && !changed) return;
  shownBackground_ = picture.background;
  // The cursor is the page's own element over the canvas, so the picture goes without it.
  ConvertPicture(picture, false, kCanvasOrder, rgba_);
  fd_web_show(rgba_.data(), kScreenWidth, kScreenHeight);
}

void WebPlatform::ShowCursor(const Picture& picture) {
  Cursor cursor;
  if (picture.cursorShown && picture.cursorRow >= 1 && picture.cursorRow <= kTextRows &&
      picture.cursorColumn >= 1 && picture.cursorColumn <= kTextColumns) {
    // The PC's text cursor: the two lowest pixel rows of the cell.
    cursor.shown = true;
    cursor.x = (picture.cursorColumn - 1) * 8;
    cursor.y = picture.cursorRow * 8 - 2;
    cursor.rgb = kPalette[CursorColourNumber(picture.screen)];
  }
  if (cursor == shownCursor_) return;
  shownCursor_ = cursor;
  fd_web_cursor(cursor.shown ? cursor.x : -1, cursor.y, static_cast<int>(cursor.rgb),
                static_cast<double>(kCursorBlinkHalf) / 1000.0);
}

void WebPlatform::TakeKeys(KeySink& sink, KeyAsk ask) {
  if (!arrived_.empty()) {
    while (!arrived_.empty()) {
      sink.Push(arrived_.front());
      arrived_.pop_front();
    }
    pacer_.KeyTaken(Monotonic());
  }
  if (ask != KeyAsk::kPoll || !sink.Empty()) return;
  const PollPacer::Step step = pacer_.EmptyPoll([this] { return Monotonic(); });
  if (step.kind == PollPacer::Step::Kind::kSleep) Sleep(step.until, true);
}

int WebPlatform::PollKeys(KeySink& sink, int polls) {
  if (polls <= 0) return 0;
  // A key already waiting is the first poll's.
  if (!sink.Empty() || !arrived_.empty()) {
    TakeKeys(sink, KeyAsk::kPoll);
    return 1;
  }
  const int made = pacer_.SleepOffPolls(
      polls, [this] { return Monotonic(); }, [this](Micros until) { Sleep(until, true); },
      [this] { return !arrived_.empty(); });
  // The key is the poll's that was due when it came; TakeKeys forgives the polls' unslept
  // time, so the picture that shows the key is not held back by it.
  if (!arrived_.empty()) TakeKeys(sink, KeyAsk::kPoll);
  return made;
}

void WebPlatform::WaitUntil(Micros deadline) {
  if (deadline > Monotonic()) Sleep(deadline, false);
}

void WebPlatform::Sleep(Micros until, bool roundDown) {
  const std::uint64_t keys = keysArrived_;
  const int wakes = fd_web_wakes();
  for (;;) {
    if (paused_) {
      // Faithful: Pause holds the program where it stands until the next key; the picture
      // stays, and a tone already sounding ends when it would.
      fd_web_sleep(kHoldStepMs);
      continue;
    }
    if (keysArrived_ != keys || fd_web_wakes() != wakes) return;
    const Micros now = Monotonic();
    if (now >= until) return;
    // The browser's timers count whole milliseconds: a poll's sleep leaves what is under
    // one to the next polls rather than take another turn for it.
    Micros ms = (until - now) / 1000;
    if (!roundDown && ms * 1000 < until - now) ++ms;
    if (ms == 0) return;
    fd_web_sleep(static_cast<double>(ms));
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
  return PcClockTime(static_cast<std::int64_t>(fd_web_ms_since_midnight() * 1000.0));
}

Micros WebPlatform::Monotonic() {
  return static_cast<Micros>(emscripten_get_now() * 1000.0);
}

}  // namespace fd

// The page's pad calls this when one of its buttons goes down (or repeats while held).
extern "C" EMSCRIPTEN_KEEPALIVE void fd_web_pad_press(int button) {
  if (fd::padOwner != nullptr) fd::padOwner->PadPressed(button);
}
