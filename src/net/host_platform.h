// The host's platform: wraps the platform the match runs on (a window, or the headless
// runner) and passes every call through, adding the other player. Each new picture and tone
// also goes to the peers; the guest's keys join the host's own in the one key queue, one key
// a poll. Until the guest has joined, and while it is silent, the match is held inside its
// key poll. During the match the guest gives only player 2's keys, at the end screen's
// prompt a line too, at the briefing nothing. The host's own keys may wait for the guest's
// one-way delay, so that neither player is quicker. It can record what the game took as a
// key script that replays the match on one machine.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "net/host_link.h"
#include "platform/platform.h"
#include "platform/players.h"

namespace fd::net {

inline constexpr Micros kMaxFairDelay = 150'000;

class HostPlatform final : public Platform {
 public:
  struct Options {
    bool fairDelay = true;
    // Called with the window title whenever it changes (empty: no window).
    std::function<void(const std::string&)> setTitle;
    std::string joinHint;  // how the guest joins, for the title while it has not
    Micros runUntil = 0;   // steady-clock deadline that ends the run; 0 for none
    // Empty polls the game makes in one frame without a key, to count idle frames.
    std::int64_t pollsPerIdleFrame = 10'001;
    // Rewrites each title before it is set (the program adds what it knows beyond the link:
    // the score, the router's port mapping); may be empty. Called on the game's thread.
    std::function<std::string(std::string)> decorateTitle = nullptr;
  };

  HostPlatform(Platform& inner, HostLink& link, const PlayerKeys& keys, Options options);

  void Present(const Picture& picture) override;
  void TakeKeys(KeySink& sink, KeyAsk ask) override;
  void WaitUntil(Micros deadline) override;
  void StartTone(int hz, Micros duration) override;
  void StopTone() override;
  [[nodiscard]] bool ToneSounding() override { return inner_.ToneSounding(); }
  [[nodiscard]] TimeOfDay LocalTime() override { return inner_.LocalTime(); }
  [[nodiscard]] Micros Monotonic() override { return inner_.Monotonic(); }

  // How long each idle frame took in real time, oldest first (at most the first 10,000).
  [[nodiscard]] const std::vector<Micros>& idleFrameMicros() const { return idleFrameMicros_; }

  // While set, the guest may type a line's keys on the text screen too, as at the end
  // screen: the program is asking both players a question there (another match?).
  void SetGuestAnswers(bool on) { guestAnswers_ = on; }

  // Whose key the game took last: 1 for the host's own, 2 for the guest's. A key is handed
  // over only into an empty queue, so after a key is read this says who gave it.
  [[nodiscard]] int lastKeyFrom() const { return lastKeyFrom_; }

  // The fair delay given to the host's keys now, microseconds.
  [[nodiscard]] Micros fairDelay();

 private:
  // Keys the inner platform hands over wait here with the time they came.
  class Held final : public KeySink {
   public:
    explicit Held(HostPlatform& host) : host_(host) {}
    [[nodiscard]] bool Empty() const override;
    void Push(KeyPress key) override;

   private:
    HostPlatform& host_;
  };
  struct HostKey {
    KeyPress key;
    Micros at = 0;
  };

  // Each is cheap on most polls and looks at the clock only now and then, or `always`.
  void CheckRunEnd(bool always);
  void Hold();
  void UpdateTitle(bool always);
  bool GuestMayGive(KeyPress key, KeyAsk ask) const;
  bool DeliverOne(KeySink& sink, KeyAsk ask);
  void Note(KeyAsk ask, bool delivered);

  Platform& inner_;
  HostLink& link_;
  PlayerKeys keys_;
  Options options_;
  Held held_{*this};
  KeySink* gameSink_ = nullptr;  // the game's queue during a TakeKeys call
  std::deque<HostKey> hostKeys_;
  std::uint64_t lastVersion_ = 0;
  bool havePicture_ = false;
  Picture last_{};
  std::string title_;
  Micros titleAt_ = 0;
  std::uint32_t titleChecks_ = 0;
  std::uint32_t runChecks_ = 0;
  int lastKeyFrom_ = 1;
  bool guestAnswers_ = false;

  std::int64_t emptyPolls_ = 0;  // polls of the current frame that found no key
  Micros frameStart_ = -1;       // when the current frame's first poll came
  std::vector<Micros> idleFrameMicros_;
};

}  // namespace fd::net
