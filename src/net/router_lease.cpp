#include "net/router_lease.h"

#include <utility>

namespace fd::net {

RouterLease::RouterLease(Steps steps) : steps_(std::move(steps)), thread_([this] { Run(); }) {}

RouterLease::~RouterLease() {
  Remove();
  thread_.join();
}

void RouterLease::Remove() {
  {
    const std::lock_guard lock(mutex_);
    if (removed_) return;
    removed_ = true;
  }
  wake_.notify_all();
  // Waits for a question or a renewal under way, then tells the router.
  const std::lock_guard step(stepMutex_);
  const std::lock_guard lock(mutex_);
  if (held_) steps_.takeBack();
  held_ = false;
}

void RouterLease::Run() {
  {
    const std::lock_guard step(stepMutex_);
    {
      const std::lock_guard lock(mutex_);
      if (removed_) return;
    }
    const bool held = steps_.ask();
    const std::lock_guard lock(mutex_);
    // Removed while the router was being asked: take it back at once.
    if (held && removed_) steps_.takeBack();
    held_ = held && !removed_;
  }
  if (steps_.settled) steps_.settled();
  std::unique_lock lock(mutex_);
  while (held_) {
    if (wake_.wait_for(lock, steps_.renewEvery, [this] { return removed_; })) return;
    lock.unlock();
    {
      const std::lock_guard step(stepMutex_);
      bool still = false;
      {
        const std::lock_guard again(mutex_);
        still = held_;  // not taken back between the wait and the step's lock
      }
      if (still) steps_.renew();
    }
    lock.lock();
  }
}

}  // namespace fd::net
