// The real machine: one SDL2 window showing the 640 x 200 picture at 4:3, the keyboard read
// by key position and turned into what the PC's BIOS gave, game controllers giving the
// players' keys, a square-wave speaker on one audio device, the local time of day and a
// monotonic clock. Key polls and waits sleep on the event queue, so an idle match costs next
// to nothing. Closing the window, SIGINT and SIGTERM end the program through ProgramEnd.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/poll_pacer.h"
#include "platform/sdl/gamepads.h"
#include "platform/sdl/tone_synth.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
union SDL_Event;
struct SDL_KeyboardEvent;

namespace fd {

// There is no display to open the window on; what() says why.
class NoDisplayError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class SdlPlatform final : public Platform {
 public:
  static constexpr Micros kPumpEvery = 2000;  // longest gap between event reads in polls
  static constexpr int kDefaultWidth = 1280;  // window, screen coordinates
  static constexpr int kDefaultHeight = 960;
  static constexpr int kMinWidth = 640;
  static constexpr int kMinHeight = 480;
  static constexpr std::size_t kPendingKeys = 15;  // presses kept between polls

  // Opens the window and the audio device. Throws NoDisplayError when there is no display
  // (SDL's offscreen and dummy drivers count only when SDL_VIDEODRIVER names them). With no
  // audio device the platform stays silent and says so once on standard error.
  // `keys` says which key presses the pads' actions are for each player.
  explicit SdlPlatform(const PlayerKeys& keys);
  ~SdlPlatform() override;
  SdlPlatform(const SdlPlatform&) = delete;
  SdlPlatform& operator=(const SdlPlatform&) = delete;

  void Present(const Picture& picture) override;
  void TakeKeys(KeySink& sink, KeyAsk ask) override;
  void WaitUntil(Micros deadline) override;
  void StartTone(int hz, Micros duration) override;
  void StopTone() override;
  [[nodiscard]] bool ToneSounding() override;
  [[nodiscard]] TimeOfDay LocalTime() override;
  [[nodiscard]] Micros Monotonic() override;

  [[nodiscard]] bool hasSound() const { return audio_ != 0; }
  [[nodiscard]] bool fullscreen() const;
  // Times the window's image was drawn and shown, for tests and measurements.
  [[nodiscard]] std::int64_t framesShown() const { return framesShown_; }
  // When the last of them was handed to the renderer, on the monotonic clock.
  [[nodiscard]] Micros lastShownAt() const { return lastShownAt_; }
  // The game controllers, and the key presses read and not yet taken, for tests.
  [[nodiscard]] const Gamepads& gamepads() const { return gamepads_; }
  [[nodiscard]] std::size_t pendingKeys() const { return pending_.size(); }

 private:
  void OpenAudio();
  void CreateTextures();
  void DestroyTextures();
  void ThrowIfEnded() const;
  void PumpEvents();
  void HandleEvent(const SDL_Event& event);
  void HandleKeyDown(const SDL_KeyboardEvent& key);
  void QueueKey(KeyPress press);
  void ToggleFullscreen();
  void UpdateRefresh();
  // Sleeps on the event queue until `until`, a key arrives, or the program is ended;
  // shows a held-back picture and blinks the cursor meanwhile. A poll's sleep wakes no
  // later than `until` (whole milliseconds, rounded down); a wait's no earlier.
  void SleepUntil(Micros until, bool roundDown);
  [[nodiscard]] Micros NextWake(Micros until, Micros now) const;
  void ShowIfDue(Micros now);
  void Render(Micros now);
  void DrawWindow();

  std::chrono::steady_clock::time_point start_;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* source_ = nullptr;  // the picture, 640 x 200
  SDL_Texture* scaled_ = nullptr;  // the picture enlarged by whole factors
  int scaledWidth_ = 0;
  int scaledHeight_ = 0;
  int maxTexture_ = 4096;
  bool targets_ = true;  // the renderer can draw into a texture

  // Keys read from the event queue and not yet in the console's queue.
  std::deque<KeyPress> pending_;
  bool keyArrived_ = false;  // a key came in since the last TakeKeys or wait
  bool quit_ = false;
  PollPacer pacer_;
  Micros lastPump_ = 0;
  Gamepads gamepads_;

  // Showing the picture.
  Picture latest_{};    // the newest picture handed to Present
  bool dirty_ = false;  // latest_ (or the cursor's blink) differs from what is shown
  bool redraw_ = true;  // the window needs drawing even if the image is the same
  bool shownCursorOn_ = false;
  Micros nextShowAt_ = 0;
  Micros refreshMicros_ = 16'667;
  // What the window shows besides the pixels.
  struct Shown {
    std::uint8_t background = 0;
    bool cursorOn = false;
    ScreenKind screen = ScreenKind::kText;
    int cursorRow = 0;
    int cursorColumn = 0;
    friend bool operator==(const Shown&, const Shown&) = default;
  };
  std::vector<std::uint32_t> image_;       // the picture shown, converted for display
  std::vector<std::uint8_t> shownPixels_;  // its colour numbers
  Shown shownLook_{};
  std::int64_t framesShown_ = 0;
  Micros lastShownAt_ = 0;

  // Sound.
  std::uint32_t audio_ = 0;  // SDL audio device id, 0 for none
  ToneSynth synth_;
  Micros toneEnds_ = 0;
};

}  // namespace fd
