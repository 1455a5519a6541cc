// What the real-time platforms' tests share about the empty polls' lead over the clock: a
// run of polls that puts the lead where a case wants it, then a new picture, timed, with a
// watchdog that ends a sleep the picture should not have had.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "platform/poll_pacer.h"

namespace fd::test {

// Polls that cost a millisecond each and sleep only once an hour ahead, so their lead is
// as long as a test asks.
inline constexpr PollPacing kLongLeadPacing{.pollCost = 1'000, .sleepAhead = 3'600'000'000};

// A console key queue that keeps what it is given.
class HeldKeys final : public KeySink {
 public:
  [[nodiscard]] bool Empty() const override { return keys.empty(); }
  void Push(KeyPress key) override { keys.push_back(key); }
  std::vector<KeyPress> keys;
};

struct LeadOutcome {
  Micros presentedAfter = 0;  // from the first poll to the picture's Present returning
  bool woken = false;         // the watchdog had to end Present's sleep
};

// Empty polls at kLongLeadPacing until they lead the clock by `lead`; then, if `keyGiven`,
// one poll that finds a key a platform in front of this one gave; then a new picture. The
// watchdog calls `wake` if Present has not returned after ten seconds.
inline LeadOutcome PresentAfterLead(Platform& platform, Micros lead, bool keyGiven,
                                    const std::function<void()>& wake) {
  HeldKeys sink;
  // The first look at the clock, after 50 polls, starts the deadline from now.
  const auto polls = 50 + lead / kLongLeadPacing.pollCost;
  const auto start = std::chrono::steady_clock::now();
  for (std::int64_t i = 0; i < polls; ++i) platform.TakeKeys(sink, KeyAsk::kPoll);
  if (keyGiven) {
    sink.keys.push_back(KeyPress::Char('4'));
    platform.TakeKeys(sink, KeyAsk::kPoll);
  }
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(kScreenWidth * kScreenHeight), 0);
  Picture picture;
  picture.pixels = pixels.data();
  picture.version = 1;
  std::mutex mutex;
  std::condition_variable done;
  bool presented = false;
  LeadOutcome outcome;
  std::thread watchdog([&] {
    std::unique_lock lock(mutex);
    if (!done.wait_for(lock, std::chrono::seconds(10), [&] { return presented; })) {
      outcome.woken = true;
      wake();
    }
  });
  platform.Present(picture);
  outcome.presentedAfter = std::chrono::duration_cast<std::chrono::microseconds>(
                               std::chrono::steady_clock::now() - start)
                               .count();
  {
    const std::lock_guard lock(mutex);
    presented = true;
  }
  done.notify_all();
  watchdog.join();
  return outcome;
}

}  // namespace fd::test
