// The thread that asks the router, renews what it got and takes it back: each step in its
// order, and nothing renewed or taken back that was not got.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "net/router_lease.h"

namespace fd::net {
namespace {

// What the steps did, in order, and a wait for a count of them.
struct Log {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::string> steps;

  void Add(const std::string& step) {
    const std::lock_guard lock(mutex);
    steps.push_back(step);
    changed.notify_all();
  }
  void AwaitCount(const std::string& step, std::size_t count) {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] {
      return std::count(steps.begin(), steps.end(), step) >= static_cast<std::ptrdiff_t>(count);
    });
  }
  std::vector<std::string> Taken() {
    const std::lock_guard lock(mutex);
    return steps;
  }
};

RouterLease::Steps StepsInto(Log& log, bool held) {
  RouterLease::Steps steps;
  steps.ask = [&log, held] {
    log.Add("ask");
    return held;
  };
  steps.renew = [&log] { log.Add("renew"); };
  steps.takeBack = [&log] { log.Add("takeBack"); };
  steps.settled = [&log] { log.Add("settled"); };
  steps.renewEvery = std::chrono::milliseconds(1);
  return steps;
}

TEST(RouterLease, WhatWasGotIsRenewedUntilRemovedThenTakenBackOnce) {
  Log log;
  {
    RouterLease lease(StepsInto(log, true));
    log.AwaitCount("renew", 3);
    lease.Remove();
    lease.Remove();  // a second exit path finds nothing more to do
  }
  const std::vector<std::string> steps = log.Taken();
  ASSERT_GE(steps.size(), 6U);
  EXPECT_EQ(steps[0], "ask");
  EXPECT_EQ(steps[1], "settled");
  EXPECT_EQ(steps.back(), "takeBack") << "nothing is renewed once taken back";
  EXPECT_EQ(std::count(steps.begin(), steps.end(), "takeBack"), 1);
  EXPECT_EQ(std::count(steps.begin(), steps.end(), "ask"), 1);
}

TEST(RouterLease, NothingGotIsNeitherRenewedNorTakenBack) {
  Log log;
  {
    RouterLease lease(StepsInto(log, false));
    log.AwaitCount("settled", 1);
  }
  EXPECT_EQ(log.Taken(), (std::vector<std::string>{"ask", "settled"}));
}

TEST(RouterLease, GoingAtOnceTakesBackWhateverTheQuestionGot) {
  // However the object's end meets its thread (before the question or after it), what the
  // router gave is taken back exactly once and never renewed. A renewal is an hour away, so
  // however slowly this thread reaches the end, no renewal falls due before it.
  for (int i = 0; i < 50; ++i) {
    Log log;
    RouterLease::Steps slow = StepsInto(log, true);
    slow.renewEvery = std::chrono::hours(1);
    { RouterLease lease(std::move(slow)); }
    const std::vector<std::string> steps = log.Taken();
    const auto asks = std::count(steps.begin(), steps.end(), "ask");
    EXPECT_EQ(std::count(steps.begin(), steps.end(), "takeBack"), asks);
    EXPECT_EQ(std::count(steps.begin(), steps.end(), "renew"), 0);
  }
}

}  // namespace
}  // namespace fd::net
