// F1 during a match started from the front screen: the help shows over the match, which
// waits inside its key poll until a key closes the help, and then shows again as it was.
// The game never sees the F1 (it reads no function key), nor the key that closed the help.
#pragma once

#include <functional>
#include <vector>

#include "platform/platform_wrapper.h"

namespace fd::front {

class HelpKey final : public PlatformWrapper {
 public:
  // `showHelp` shows the help and returns once a key has closed it.
  HelpKey(Platform& inner, std::function<void()> showHelp)
      : PlatformWrapper(inner), showHelp_(std::move(showHelp)) {}

  void Present(const Picture& picture) override;
  void TakeKeys(KeySink& sink, KeyAsk ask) override;
  // The polls go to the inner platform's own (which may sleep them off in one wait); one
  // that found the F1 found nothing, and the polls go on after the help.
  int PollKeys(KeySink& sink, int polls) override;

 private:
  // Keys on their way to the game, the F1 kept back, and the keys that came with it after
  // it kept for after the help. Once the F1 is in, it holds something, so that the polls
  // stop there.
  class Filter final : public KeySink {
   public:
    Filter(KeySink& out, HelpKey& help) : out_(out), help_(help) {}
    [[nodiscard]] bool Empty() const override { return out_.Empty() && !help_.asked_; }
    void Push(KeyPress key) override;

   private:
    KeySink& out_;
    HelpKey& help_;
  };

  // Shows the help if F1 came, then hands the game the keys that came after it.
  void HelpIfAsked(KeySink& sink);

  std::function<void()> showHelp_;
  bool asked_ = false;
  std::vector<KeyPress> after_;  // keys that came after the F1 in its batch
  Picture last_{};               // the match's last picture, shown again after the help
};

}  // namespace fd::front
