// What the host's port mapping and its IPv6 pinhole share: a question to the home router
// asked on a thread of its own (so that the game's first picture never waits for the
// router), what it got renewed at an interval while the host runs, and taken back when the
// object goes or at Remove(), which an exit path may call first. The steps themselves (what
// to ask, renew and take back) are the caller's.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace fd::net {

class RouterLease {
 public:
  struct Steps {
    // Asks the router; whether it gave something that must be renewed and taken back.
    std::function<bool()> ask;
    std::function<void()> renew;
    std::function<void()> takeBack;
    // Called once the question has been answered (or given up), outside the steps' lock.
    std::function<void()> settled;
    std::chrono::milliseconds renewEvery{600'000};  // from one renewal to the next
  };

  // Starts asking at once, on a thread of its own. The three steps run one at a time.
  explicit RouterLease(Steps steps);
  // Takes back what was got (waiting for a question under way to end first) and stops.
  ~RouterLease();
  RouterLease(const RouterLease&) = delete;
  RouterLease& operator=(const RouterLease&) = delete;

  // Takes back what was got now and renews it no more. Safe to call more than once, from
  // any thread; returns once the router has been told (or could not be).
  void Remove();

 private:
  void Run();

  Steps steps_;
  std::mutex mutex_;  // guards the two flags
  std::condition_variable wake_;
  bool removed_ = false;
  bool held_ = false;     // the router gave something that is not yet taken back
  std::mutex stepMutex_;  // held while the router is being asked anything
  std::thread thread_;    // last, so that it starts once the rest is ready
};

}  // namespace fd::net
