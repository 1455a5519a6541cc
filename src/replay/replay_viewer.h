// Watching a replay: the platform a replayed match runs on when a person watches it. The
// match takes its keys, clock and time of day from the replay (a headless platform inside),
// and each new picture goes to the display (a window or the page) when the match's own pace
// has it due. The display's keys steer: Space pauses, Right steps one frame while paused
// and otherwise goes 2x, 4x, 8x and back to 1x, Left goes back (one frame while paused or
// at the end, and holds there; 50 frames while playing), Home starts again and End goes to the last
// frame, Esc closes the viewer. Going back re-runs the match without showing it (from a point
// kept before the frame), which costs microseconds a frame: the viewer throws Seek, and whoever
// runs the match starts it afresh after Restart. While frames run unseen the viewer still
// looks at the display's keys every few milliseconds, so a long way to go can be stopped,
// steered elsewhere or closed at any moment. The title says the frame, the speed and, once
// the end is reached, the result; while frames run unseen, how far they have come.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "replay/replay_file.h"
#include "replay/replay_keys.h"

namespace fd::replay {

class ReplayViewer final : public Platform {
 public:
  static constexpr std::int64_t kBackFrames = 50;  // Left while playing
  static constexpr int kFastest = 8;               // the highest speed, times the match's own
  static constexpr Micros kPausedLook = 100'000;   // a pause's look at the keys, microseconds
  // While frames run unseen, the longest between two looks at the display, microseconds.
  static constexpr Micros kBusyLook = 20'000;
  // The frame End seeks: past any match, so the run goes on until the program ends.
  static constexpr std::int64_t kTheEnd = std::numeric_limits<std::int64_t>::max();

  // Thrown from a call of the match: run it again from the start, showing from `frame` on.
  struct Seek {
    std::int64_t frame = 0;
  };

  struct Options {
    std::function<void(const std::string&)> setTitle;  // may be empty
    // The replay's frames as its header says, for the title until the end is reached.
    std::int64_t totalFrames = 0;
  };

  ReplayViewer(Platform& display, std::shared_ptr<const Replay> replay, Options options);

  // Before each run of the match, its keys already where the run starts: the run is shown
  // from `frame` on, and its frames are counted by `frames` (the match's own count).
  void Restart(std::int64_t frame, std::function<std::int64_t()> frames);
  // After a run ended (the replay is used up, or its match ended): shows `last` and steers
  // until the person goes back (throws Seek) or closes the display (its ProgramEnd).
  [[noreturn]] void HoldAtEnd(const Picture& last);
  // The replay's keys and clock, to save at a frame boundary and to take back to one.
  [[nodiscard]] ReplayKeys& keys() { return keys_; }
  // Whether the display asked the program to end (its window closed).
  [[nodiscard]] bool closed() const { return closed_; }

  void Present(const Picture& picture) override;
  void TakeKeys(KeySink& sink, KeyAsk ask) override;
  int PollKeys(KeySink& sink, int polls) override;
  void WaitUntil(Micros deadline) override { keys_.WaitUntil(deadline); }
  void StartTone(int hz, Micros duration) override;
  void StopTone() override {}
  // A replay's tones are over at once, as its recording's runner saw them: the match waits
  // for no tone, so its keys come where they came.
  [[nodiscard]] bool ToneSounding() override { return false; }
  [[nodiscard]] TimeOfDay LocalTime() override { return keys_.LocalTime(); }
  [[nodiscard]] Micros Monotonic() override { return keys_.Monotonic(); }

  [[nodiscard]] int speed() const { return speed_; }
  [[nodiscard]] bool paused() const { return paused_; }
  [[nodiscard]] std::string Title() const;

 private:
  class Controls final : public KeySink {
   public:
    [[nodiscard]] bool Empty() const override { return keys.empty(); }
    void Push(KeyPress key) override {
      if (keys.size() < 16) keys.push_back(key);
    }
    std::vector<KeyPress> keys;
  };

  // Reads and obeys the display's keys; may throw Seek.
  void Steer();
  void Obey(KeyPress key);
  void Rebase();
  void HoldWhilePaused();
  // Steers when the display is due a look (every kBusyLook at most while frames run).
  void LookWhileUnseen();
  // Waits until the replay's clock is due on the display's, at the speed; holds a pause.
  void AwaitDue();
  // Before the match takes keys: the pace of frames shown, a look now and then unseen.
  void Pace();
  void ShowTitle();
  // Calls on the display, noting when it ends the program.
  template <class F>
  void OnDisplay(F call);

  Platform& display_;
  std::shared_ptr<const Replay> replay_;
  Options options_;
  ReplayKeys keys_;
  std::function<std::int64_t()> frames_;
  std::int64_t showFrom_ = 0;
  std::int64_t shownFrame_ = -1;  // the frame whose picture is on the display; -1: none yet
  std::int64_t stepTo_ = -1;      // while stepping: the frame to pause at
  std::int64_t endFrame_ = -1;    // the frame the replay ended at, once reached; -1: not yet
  int speed_ = 1;
  bool paused_ = false;
  bool atEnd_ = false;
  bool closed_ = false;
  Micros realBase_ = 0;     // the display's clock when the pace was last set
  Micros virtualBase_ = 0;  // the replay's clock then
  Micros nextLook_ = 0;     // the display's clock at the next look while unseen
  Picture last_{};
  std::string title_;
};

}  // namespace fd::replay
