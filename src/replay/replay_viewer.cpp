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
constexpr KeyPress kEsc = KeyPress::Char(27);
}  // namespace

ReplayViewer::ReplayViewer(Platform& display, std::shared_ptr<const Replay> replay, Options options)
    : display_(display), replay_(std::move(replay)), options_(std::move(options)), keys_(replay_) {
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
  frames_ = std::move(frames);
  showFrom_ = std::max<std::int64_t>(0, frame);
  shownFrame_ = -1;
  atEnd_ = false;
  stepTo_ = -1;
  Rebase();
}

void ReplayViewer::Rebase() {
  OnDisplay([this] { realBase_ = display_.Monotonic(); });
  virtualBase_ = keys_.Monotonic();
}

std::string ReplayViewer::Title() const {
  // While frames run unseen, the frame they have come to.
  const std::int64_t running = frames_();
  const bool unseen = !atEnd_ && running < showFrom_;
  const std::int64_t frame = unseen ? running : std::max<std::int64_t>(shownFrame_, 0);
  // Once the end has been reached its frame is the total, whatever the header said.
  const std::int64_t total = endFrame_ >= 0 ? endFrame_ : options_.totalFrames;
  std::string title = "Forest Duel replay - frame " + std::to_string(frame) + " of " +
                      std::to_string(total) + " - " + std::to_string(speed_) + "x";
  if (unseen) {
    title += showFrom_ == kTheEnd ? " - going to the end"
                                  : " - going to frame " + std::to_string(showFrom_);
  } else if (paused_ || atEnd_) {
    title += atEnd_ ? " - end" : " - paused";
  }
  // The result would give the match away: it shows only at the end.
  if (atEnd_) title += " - " + replay_->result;
  return title;
}

void ReplayViewer::ShowTitle() {
  const std::string title = Title();
  if (title == title_ || !options_.setTitle) return;
  title_ = title;
  options_.setTitle(title);
}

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
    if (!atEnd_) throw Seek{kTheEnd};
  } else if (key == kEsc) {
    closed_ = true;
    throw ProgramEnd{ProgramEnd::Why::kEnded, 0};
  }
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

void ReplayViewer::LookWhileUnseen() {
  Micros now = 0;
  OnDisplay([&] { now = display_.Monotonic(); });
  if (now < nextLook_) return;
  nextLook_ = now + kBusyLook;
  Steer();
  // A long way run unseen says how far it has come.
  if (frames_() < showFrom_) ShowTitle();
}

void ReplayViewer::AwaitDue() {
  // Wait until the match's own pace, at this speed, has the replay's clock due; a pause
  // holds the picture on screen until then.
  for (;;) {
    LookWhileUnseen();
    if (paused_ && shownFrame_ >= 0) {
      HoldWhilePaused();
      continue;
    }
    Micros now = 0;
    OnDisplay([&] { now = display_.Monotonic(); });
    const Micros due = realBase_ + (keys_.Monotonic() - virtualBase_) / speed_;
    if (now >= due) break;
    OnDisplay([&] { display_.WaitUntil(std::min(due, now + kPausedLook)); });
    nextLook_ = 0;  // after a wait, the keys that came during it are read at once
  }
}

void ReplayViewer::Pace() {
  // Going back or to the end, the frames before are run unseen, as fast as they go.
  if (frames_() < showFrom_) {
    LookWhileUnseen();
  } else if (shownFrame_ >= 0) {
    AwaitDue();
  }
}

void ReplayViewer::TakeKeys(KeySink& sink, KeyAsk ask) {
  Pace();
  keys_.TakeKeys(sink, ask);
}

int ReplayViewer::PollKeys(KeySink& sink, int polls) {
  // An idle stretch that shows nothing new still plays at the match's pace, its polls
  // taken in one step.
  Pace();
  return keys_.PollKeys(sink, polls);
}

void ReplayViewer::Present(const Picture& picture) {
  const std::int64_t frame = frames_();
  if (frame < showFrom_) {
    LookWhileUnseen();
    return;
  }
  if (shownFrame_ < 0) Rebase();  // the first picture since the start
  nextLook_ = 0;                  // each picture shown looks at the keys first
  AwaitDue();
  OnDisplay([&] { display_.Present(picture); });
  last_ = picture;
  shownFrame_ = frame;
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
  endFrame_ = shownFrame_;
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
