// The guest's join under a flood of bogus proofs, on loopback: a host, eight strangers
// (127.0.0.2 to .9) sending bogus proofs at 0, 500 and 50,000 a second in all, each under a
// fresh cookie (a Hello answered for every proof), and at 50,000 a second with 64 proofs to
// a cookie; and a real guest joining from 127.0.0.1, timed from its first Hello to its
// Welcome. Five joins in each case, each to a host of its own (so that the seat is free),
// after the flood has run for a second. Prints "name value" lines: the median and worst
// join in milliseconds and the bogus proofs the strangers managed a second. It asserts
// nothing.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "net/guest_link.h"
#include "net/host_link.h"
#include "proof_flood.h"

namespace {

constexpr std::uint64_t kCode = 0x1234567890;
constexpr fd::Micros kGiveUp = 300'000'000;  // a join not done in 300 s counts as that

// One join's time, in microseconds, with `perSecond` bogus proofs a second going on.
fd::Micros TimeOneJoin(int perSecond, int proofsPerCookie, double& sentPerSecond) {
  fd::net::HostLink host({"127.0.0.1", 0, {kCode, kCode ^ 1}});
  std::optional<fd::net::ProofFlood> flood;
  if (perSecond > 0) flood.emplace(host.port(), 8, perSecond, proofsPerCookie);
  const fd::Micros floodStart = fd::net::SteadyMicros();
  std::this_thread::sleep_for(std::chrono::seconds(1));
  fd::net::GuestLink guest({"127.0.0.1", host.port(), kCode, fd::net::Role::kGuest});
  const fd::Micros asked = fd::net::SteadyMicros();
  while (guest.phase() == fd::net::GuestLink::Phase::kJoining &&
         fd::net::SteadyMicros() - asked < kGiveUp) {
    guest.Serve(fd::net::SteadyMicros());
    guest.WaitForDatagram(1'000);
  }
  const fd::Micros joined = fd::net::SteadyMicros();
  if (flood) {
    sentPerSecond = static_cast<double>(flood->sent()) * 1e6 /
                    static_cast<double>(std::max<fd::Micros>(1, joined - floodStart));
  }
  return guest.phase() == fd::net::GuestLink::Phase::kIn ? joined - asked : kGiveUp;
}

}  // namespace

int main() {
  struct Case {
    const char* name;
    int perSecond;
    int proofsPerCookie;
  };
  for (const Case& c : {Case{"0", 0, 1}, Case{"500", 500, 1}, Case{"50000", 50'000, 1},
                        Case{"50000_reused", 50'000, 64}}) {
    std::vector<fd::Micros> joins;
    double sent = 0;
    for (int i = 0; i < 5; ++i) joins.push_back(TimeOneJoin(c.perSecond, c.proofsPerCookie, sent));
    std::sort(joins.begin(), joins.end());
    std::printf("join_flood_%s_ms %.1f\n", c.name, static_cast<double>(joins[2]) / 1000.0);
    std::printf("join_flood_%s_worst_ms %.1f\n", c.name, static_cast<double>(joins[4]) / 1000.0);
    if (c.perSecond > 0) std::printf("join_flood_%s_sent_per_second %.0f\n", c.name, sent);
  }
  return 0;
}
