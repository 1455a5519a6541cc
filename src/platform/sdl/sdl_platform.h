// The real machine: one SDL2 window showing the 640 x 200 picture at 4:3, the keyboard read
// by key position and turned into what the PC's BIOS gave, game controllers giving the
// players' keys, a square-wave speaker on one audio device, the local time of day and a
// monotonic clock. Key polls and waits sleep on the event queue, so an idle match costs next
// to nothing. Closing the window, SIGINT and SIGTERM end the program through ProgramEnd.
// The PC's Pause key holds the program, inside the key polls and waits, until the next key.
// F8 mutes the speaker (the tones keep their time); F12 calls a front-end's clip action.
//
// The work is split by concern: the window and its drawing (sdl_window.h), the speaker
// (sdl_sound.h), the events and keys (sdl_events.cpp), and here the pacing, waits and
// picture that tie them together.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/poll_pacer.h"
#include "platform/sdl/gamepads.h"
#include "platform/sdl/no_display.h"
#include "platform/shown_pixels.h"

union SDL_Event;
struct SDL_KeyboardEvent;

namespace fd {

class EventWait;
class SdlLibrary;
class SdlWindow;
class SdlSound;
namespace os {
class EndRequestWatch;
}

class SdlPlatform final : public Platform {
 public:
  // The longest gap between event reads in polls: in real time, and in the polls' own time
  // (so a frame whose polls run at once still reads what came during them).
  static constexpr Micros kPumpEvery = 2000;
  static constexpr Micros kPumpEveryPolled = 100'000;
  // The empty polls' pace. Their lead grows to more than a frame before they sleep, so an
  // idle frame's polls run at once and the frame sleeps once, when its picture comes: a
  // key ends any sleep, so a long one costs no key's time.
  static constexpr PollPacing kPollPacing{.sleepAhead = 200'000};
  static constexpr std::size_t kPendingKeys = 15;  // presses kept between polls
  // How long the title says Num Lock is off after a keypad key came with it off.
  static constexpr Micros kNumLockHint = 4'000'000;
  static constexpr const char* kTitle = "Forest Duel";
  static constexpr const char* kPausedNote = "Paused";
  static constexpr const char* kNumLockNote = "Num Lock is off, so the keypad is off";
  static constexpr const char* kMutedNote = "muted";
  // How long a front-end's note (ShowNote) stays in the title.
  static constexpr Micros kNoteShown = 4'000'000;
  // While no pad drives a player, SDL reads no joystick at each look at the event queue
  // (two device polls a look, three looks a wait); the platform looks for newly connected
  // pads itself, once every kPadLookEvery whenever it is awake anyway, and wakes for it at
  // most kPadLookLate after that.
  static constexpr Micros kPadLookEvery = 1'000'000;
  static constexpr Micros kPadLookLate = 1'000'000;

  // Opens the window and the audio device. Throws NoDisplayError when there is no display
  // (SDL's offscreen and dummy drivers count only when SDL_VIDEODRIVER names them). With no
  // audio device the platform stays silent and says so once on standard error.
  // `keys` says which key presses the pads' actions are for each player; `pacing` is the
  // empty polls' pace (another only in tests, to give the polls a lead long enough to see).
  explicit SdlPlatform(const PlayerKeys& keys, PollPacing pacing = kPollPacing);
  ~SdlPlatform() override;
  SdlPlatform(const SdlPlatform&) = delete;
  SdlPlatform& operator=(const SdlPlatform&) = delete;

  void Present(const Picture& picture) override;
  void TakeKeys(KeySink& sink, KeyAsk ask) override;
  // The empty polls' time is slept off in one sleep on the event queue, which the first key
  // ends: an idle frame costs one wait, as a program that only waits for events would. Wake
  // does not end it; a front-end whose keys come from elsewhere adds them in TakeKeys, and
  // its wrapper makes the polls one by one.
  int PollKeys(KeySink& sink, int polls) override;
  void WaitUntil(Micros deadline) override;
  void StartTone(int hz, Micros duration) override;
  void StopTone() override;
  [[nodiscard]] bool ToneSounding() override;
  [[nodiscard]] TimeOfDay LocalTime() override;
  [[nodiscard]] Micros Monotonic() override;

  // The window's title, before the platform's own notes ("Paused", the Num Lock hint): for
  // front-ends that say what they are (a computer opponent, an online match).
  void SetTitle(std::string base);
  // The title the window shows now; safe to read from any thread (a watchdog, a test's
  // keyboard), since SDL frees the window's own copy whenever the title changes.
  [[nodiscard]] std::string title() const;

  // Sound on or off (F8 toggles it too; the title says "muted"). A muted tone still takes
  // its time, so the match is the same either way.
  void SetMuted(bool muted);
  [[nodiscard]] bool muted() const { return muted_; }
  // A note in the title for a few seconds, after the base and before the platform's own.
  void ShowNote(std::string note);
  // F12 calls `action` (from inside a key poll or wait) and reaches no game; empty: F12 is
  // an ordinary key.
  void SetClipKey(std::function<void()> action) { clipKey_ = std::move(action); }
  // The tones' level, in percent of the speaker's full level (100 unless set).
  void SetVolume(int percent);
  void SetFullscreen(bool on);
  // A click of the left mouse button or a tap on the picture asks `keyAt` which key the
  // text cell under it (row 1..25, column 1..80) stands for, and queues that key; empty:
  // clicks do nothing (as in a match, where a stray click must not be a key).
  using PointerKeys = std::function<std::optional<KeyPress>(int row, int column)>;
  void SetPointerKeys(PointerKeys keyAt) { pointerKeys_ = std::move(keyAt); }
  // Ctrl+V hands the clipboard's text (its first kMaxPaste bytes) to `paste` (from inside a
  // key poll or wait) and reaches no game; empty: Ctrl+V is an ordinary key.
  static constexpr std::size_t kMaxPaste = 4096;  // bytes
  void SetPasteAction(std::function<void(std::string)> paste) { paste_ = std::move(paste); }
  // While the Pause key holds the program, the window shows what `look` makes of the
  // picture (a box that says so over it); empty: the picture as it stands.
  using PausedLook = std::function<Picture(const Picture&)>;
  void SetPausedLook(PausedLook look) { pausedLook_ = std::move(look); }

  // Ends the current sleep of a key poll or wait early, as a key would, without a key: for
  // front-ends whose keys arrive from elsewhere (the network). Safe to call from any thread.
  void Wake();

  [[nodiscard]] bool hasSound() const;
  [[nodiscard]] bool fullscreen() const;
  // Whether the Pause key holds the program now. Safe to read from another thread.
  [[nodiscard]] bool paused() const { return paused_.load(std::memory_order_acquire); }
  // Times the window's image was drawn and shown, for tests and measurements.
  [[nodiscard]] std::int64_t framesShown() const { return framesShown_; }
  // When the last of them was handed to the renderer, on the monotonic clock.
  [[nodiscard]] Micros lastShownAt() const { return lastShownAt_; }
  // The renderer's output size at the last drawing, pixels.
  [[nodiscard]] int drawnWidth() const;
  [[nodiscard]] int drawnHeight() const;
  // When the audio callback first rendered the latest tone (monotonic clock), or -1.
  [[nodiscard]] Micros toneRenderedAt() const;
  // Whether the sound device plays, and whether it is open: it is paused once a tone has
  // died away and closed after a longer silence.
  [[nodiscard]] bool soundRunning() const;
  [[nodiscard]] bool soundOpen() const;
  // The game controllers, and the key presses read and not yet taken, for tests.
  [[nodiscard]] const Gamepads& gamepads() const { return gamepads_; }
  [[nodiscard]] std::size_t pendingKeys() const { return pending_.size(); }

 private:
  // Events and keys (sdl_events.cpp).
  void PumpEvents();
  void NotePump();  // the event queue was just read
  void HandleEvent(const SDL_Event& event);
  void HandleKeyDown(const SDL_KeyboardEvent& key);
  void HandleClick(int x, int y);  // window coordinates
  void Paste();                    // the clipboard's text to paste_
  // Reads the joysticks at every look at the event queue while a pad drives a player, and
  // only at LookForPads otherwise.
  void FollowPads(Micros now);
  void LookForPads(Micros now);
  void QueueKey(KeyPress press);
  void ToggleFullscreen();
  // Holds the program on the Pause key until the next key, which is swallowed.
  void HoldPaused();
  void UpdateTitle(Micros now);
  // Work the platform does whenever it looks at the clock: the title's hint running out,
  // the speaker resting. `sleepUntil` is the end of the sleep it is called from (or `now`
  // outside one): slow work waits for a sleep with room for it.
  void Housekeep(Micros now, Micros sleepUntil) {
    if (now >= padLookAt_) LookForPads(now);
    if (now >= housekeepAt_) DoHousekeeping(now, sleepUntil);
  }
  void DoHousekeeping(Micros now, Micros sleepUntil);

  void ThrowIfEnded() const;
  // Sleeps on the event queue until `until`, a key arrives, or the program is ended;
  // shows a held-back picture and blinks the cursor meanwhile. A poll's sleep wakes no
  // later than `until` (whole milliseconds, rounded down); a wait's no earlier.
  void SleepUntil(Micros until, bool roundDown);
  [[nodiscard]] Micros NextWake(Micros until, Micros now) const;
  void ShowIfDue(Micros now);
  void Render(Micros now);

  std::chrono::steady_clock::time_point start_;
  // SDL and what is opened through it, in the order of opening; they close in reverse.
  std::unique_ptr<SdlLibrary> sdl_;
  std::unique_ptr<SdlWindow> window_;
  std::unique_ptr<EventWait> eventWait_;
  std::unique_ptr<os::EndRequestWatch> endWatch_;
  std::unique_ptr<SdlSound> sound_;
  Gamepads gamepads_;
  // The next LookForPads, or never while SDL reads the joysticks at each look at the queue
  // (its default) because a pad drives a player.
  Micros padLookAt_ = std::numeric_limits<Micros>::max();
  [[nodiscard]] bool padsRead() const { return padLookAt_ == Gamepads::kNever; }

  // Keys read from the event queue and not yet in the console's queue.
  std::deque<KeyPress> pending_;
  bool keyArrived_ = false;  // a key came in since the last TakeKeys or wait
  bool quit_ = false;
  PollPacer pacer_{kPollPacing};
  Micros lastPump_ = 0;          // when the event queue was last read
  Micros pumpedAtDeadline_ = 0;  // the polls' deadline then

  // The title and its notes.
  std::string baseTitle_ = kTitle;
  mutable std::mutex titleMutex_;    // guards shownTitle_ and the window's title
  std::string shownTitle_;           // what the window's title bar says
  bool holding_ = false;             // the Pause key's hold is on (the main thread's view)
  std::atomic<bool> paused_{false};  // the same, published once the title says so
  std::atomic<bool> woken_{false};   // Wake was called since the last sleep ended
  bool resumeSeen_ = false;          // while paused: the key that resumes came
  Micros numLockHintUntil_ = 0;
  bool muted_ = false;
  std::string note_;
  Micros noteUntil_ = 0;
  std::function<void()> clipKey_;
  PointerKeys pointerKeys_;
  std::function<void(std::string)> paste_;
  PausedLook pausedLook_;
  // The next time anything in DoHousekeeping may be due.
  Micros housekeepAt_ = std::numeric_limits<Micros>::max();

  // Showing the picture.
  Picture latest_{};    // the newest picture handed to Present
  bool dirty_ = false;  // latest_ (or the cursor's blink) differs from what is shown
  bool redraw_ = true;  // the window needs drawing even if the image is the same
  bool shownCursorOn_ = false;
  Micros nextShowAt_ = 0;
  // What the window shows besides the pixels.
  struct Shown {
    std::uint8_t background = 0;
    bool cursorOn = false;
    ScreenKind screen = ScreenKind::kText;
    int cursorRow = 0;
    int cursorColumn = 0;
    friend bool operator==(const Shown&, const Shown&) = default;
  };
  std::vector<std::uint32_t> image_;  // the picture shown, converted for display
  ShownPixels shownPixels_;           // its colour numbers
  Shown shownLook_{};
  std::int64_t framesShown_ = 0;
  Micros lastShownAt_ = 0;

  // Sound: when the tone that was started last ends.
  Micros toneEnds_ = 0;
};

}  // namespace fd
