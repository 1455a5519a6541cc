// A platform that stands in front of another and passes every call through. Front-ends that
// add to what a platform does (the computer opponent, one person playing for a player)
// derive from it and override only the calls they change.
#pragma once

#include "platform/platform.h"

namespace fd {

class PlatformWrapper : public Platform {
 public:
  explicit PlatformWrapper(Platform& inner) : inner_(inner) {}

  void Present(const Picture& picture) override { inner_.Present(picture); }
  void TakeKeys(KeySink& sink, KeyAsk ask) override { inner_.TakeKeys(sink, ask); }
  // Each poll goes through this wrapper's TakeKeys, not the inner platform's PollKeys, so a
  // wrapper that adds keys there (the computer opponent, the network host) still sees every
  // poll. A wrapper that adds nothing to the polls may forward to inner().PollKeys.
  int PollKeys(KeySink& sink, int polls) override { return Platform::PollKeys(sink, polls); }
  void WaitUntil(Micros deadline) override { inner_.WaitUntil(deadline); }
  [[nodiscard]] Micros LineWait() override { return inner_.LineWait(); }
  void StartTone(int hz, Micros duration) override { inner_.StartTone(hz, duration); }
  void StopTone() override { inner_.StopTone(); }
  [[nodiscard]] bool ToneSounding() override { return inner_.ToneSounding(); }
  [[nodiscard]] TimeOfDay LocalTime() override { return inner_.LocalTime(); }
  [[nodiscard]] Micros Monotonic() override { return inner_.Monotonic(); }

 protected:
  [[nodiscard]] Platform& inner() { return inner_; }

 private:
  Platform& inner_;
};

}  // namespace fd
