/*
 * Plays a recorded match to a display at a pace a person controls. The match draws its keys and
 * time from script_, while Present compares that clock with the display's to decide when a picture
 * is due, reading the steering keys as it waits. Going back cannot be done in place, so Obey
 * throws Seek through the running match. Restart must then come before the next run, with that
 * run's own frame counter.
 */
#include "replay/replay_viewer.h"

#include <algorithm>
#include <utility>

namespace fd::replay {

namespace {
constexpr KeyPress kSpace = KeyPress::Char(' ');
constexpr KeyPress kRight = KeyPress::Extended(0x4D);
constexpr KeyPress kLeft = KeyPress::Extended(0x4B);
constexpr KeyPress kHome = KeyPress::Extended(0x47);
constexpr KeyPress kEnd = KeyPress::Extended(0x4F);
}  // namespace

ReplayViewer::ReplayViewer(Platform& display, Replay replay, Options options)
    : display_(display), replay_(std::move(replay)), options_(std::move(options)) {
  // Gives script_ a value at once, since the forwarding methods use it unchecked; the counter is a
  // placeholder until the next Restart.
  Restart(0, [] { return std::int64_t{0}; });
}

// Only display calls go through here, so closed_ tells the person closing the display apart from a
// ProgramEnd raised elsewhere.
template <class F>
void ReplayViewer::OnDisplay(F call) {
  try {
    call();
  } catch (const ProgramEnd&) {
    closed_ = true;
    throw;
  }
}

void ReplayViewer::Restart(std::int64_t frame, std::function<std::int64_t()> frames) {
  HeadlessPlatform::Options options;
  options.script = replay_.keys;
  options.clockSeconds = static_cast<double>(replay_.clockHundredths) / 100.0;
  options.pollMicros = replay_.pollMicros;
  script_.emplace(std::move(options));
  script_->SetKeyTimes(replay_.keyTimes);
  frames_ = std::move(frames);
  // Going back 50 from frame 20 asks for -30, which becomes 0. Speed and pause are left as they
  // were, so a seek made while paused stays paused.
  showFrom_ = std::max<std::int64_t>(0, frame);
  shownFrame_ = -1;
  atEnd_ = false;
  stepTo_ = -1;
  Rebase();
}

void ReplayViewer::Rebase() {
  OnDisplay([this] { realBase_ = display_.Monotonic(); });
  virtualBase_ = script_->Monotonic();
}

std::string ReplayViewer::Title() const {
  const std::int64_t frame = std::max<std::int64_t>(shownFrame_, 0);
  std::string title = "Forest Duel replay - frame " + std::to_string(frame) + " of " +
                      std::to_string(options_.totalFrames) + " - " + std::to_string(speed_) + "x";
  if (paused_ || atEnd_) title += atEnd_ ? " - end" : " - paused";
  title += " - " + replay_.result;
  return title;
}

void ReplayViewer::ShowTitle() {
  const std::string title = Title();
  if (title == title_ || !options_.setTitle) return;
  title_ = title;
  options_.setTitle(title);
}

// A throw of Seek skips the Rebase and ShowTitle at the end; Restart sets the pace again instead.
void ReplayViewer::Obey(KeyPress key) {
  const std::int64_t frame = std::max<std::int64_t>(shownFrame_, 0);
  if (key == kSpace) {
    if (!atEnd_) paused_ = !paused_;
    stepTo_ = -1;
  } else if (key == kRight) {
    if (paused_) {
      stepTo_ = frame + 1;
      paused_ = false;
    } else {
      speed_ = speed_ >= kFastest ? 1 : speed_ * 2;
    }
  } else if (key == kLeft) {
    // From the end, one frame back and held there, as while paused.
    if (atEnd_) paused_ = true;
    throw Seek{paused_ ? frame - 1 : frame - kBackFrames};
  } else if (key == kHome) {
    throw Seek{0};
  } else if (key == kEnd) {
    paused_ = false;
    if (!atEnd_) throw Seek{options_.totalFrames};
  }
  // A new speed must count from now. Without this, 8 seconds played at 1x would turn into 4 on
  // switching to 2x, and the pictures would rush to catch up.
  Rebase();
  ShowTitle();
}

void ReplayViewer::Steer() {
  Controls controls;
  OnDisplay([&] { display_.TakeKeys(controls, KeyAsk::kPassive); });
  // When a key throws Seek, the keys read after it are dropped with the local sink.
  for (const KeyPress key : controls.keys) Obey(key);
}

void ReplayViewer::HoldWhilePaused() {
  while (paused_) {
    ShowTitle();
    OnDisplay([this] {
      display_.Present(last_);
      display_.WaitUntil(display_.Monotonic() + kPausedLook);
    });
    Steer();
  }
  // Takes the pause out of the pace; otherwise each later picture would be overdue by its length.
  Rebase();
}

void ReplayViewer::Present(const Picture& picture) {
  const std::int64_t frame = frames_();
  if (frame < showFrom_) return;  // going back: the frames before are run, not shown
  // Frames run unseen move the replay's clock far ahead of the display's, and without a new base
  // the viewer would wait all that time out.
  if (shownFrame_ < 0) Rebase();  // the first picture since the start
  // Wait until the match's own pace, at this speed, has the picture due; a pause holds the
  // picture on screen until then.
  for (;;) {
    Steer();
    // While nothing has been shown since Restart a pause does not hold yet, so the sought picture
    // gets onto the display first.
    if (paused_ && shownFrame_ >= 0) {
      HoldWhilePaused();
      continue;
    }
    Micros now = 0;
    OnDisplay([&] { now = display_.Monotonic(); });
    // At 4x, a picture 1,000,000 microseconds past the base is due after 250,000.
    const Micros due = realBase_ + (script_->Monotonic() - virtualBase_) / speed_;
    if (now >= due) break;
    // Waits in slices of at most kPausedLook, so keys are still read during a long wait.
    OnDisplay([&] { display_.WaitUntil(std::min(due, now + kPausedLook)); });
  }
  OnDisplay([&] { display_.Present(picture); });
  last_ = picture;
  shownFrame_ = frame;
  // Not an exact match, so a step also ends if the count jumps past its target.
  if (stepTo_ >= 0 && frame >= stepTo_) {
    stepTo_ = -1;
    paused_ = true;
  }
  ShowTitle();
  if (paused_) HoldWhilePaused();
}

void ReplayViewer::StartTone(int hz, Micros duration) {
  // Tones of frames that are run unseen are dropped too.
  if (frames_() >= showFrom_) {
    OnDisplay([&] { display_.StartTone(hz, duration); });
  }
}

void ReplayViewer::HoldAtEnd(const Picture& last) {
  last_ = last;
  shownFrame_ = frames_();
  // Changes what the keys do in Obey: Space no longer toggles the pause, and Left goes back one
  // frame. Restart clears it.
  atEnd_ = true;
  stepTo_ = -1;
  OnDisplay([&] { display_.Present(last); });
  for (;;) {
    ShowTitle();
    OnDisplay([this] {
      display_.Present(last_);
      display_.WaitUntil(display_.Monotonic() + kPausedLook);
    });
    Steer();
  }
}

}  // namespace fd::replay
