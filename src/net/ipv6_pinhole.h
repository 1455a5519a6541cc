// Asking the home router to let others reach the host's port at its own IPv6 address. IPv6
// needs no address translation, but a home router's IPv6 firewall still turns away what
// nobody inside asked for; a UPnP gateway of version 2 opens a pinhole in it when asked
// through its IPv6 firewall control (miniupnpc's AddPinhole). The question goes over IPv6,
// from the address the pinhole is for, as a careful router insists. The attempt runs on a
// thread of its own, the pinhole's lease is renewed on that thread while the host runs,
// and the pinhole is closed when the object goes (or at Remove(), which an exit path may
// call first). The wording of the outcome lives here too, as pure functions with
// table-driven tests.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "net/router_lease.h"
#include "platform/platform.h"

namespace fd::net {

// How the router's IPv6 firewall was asked, or why it was not.
enum class PinholeWay : std::uint8_t {
  kTrying,       // still asking
  kOpened,       // the router opened a pinhole to the port
  kFirewallOff,  // the router's IPv6 firewall lets everything in: nothing to open
  kRefused,      // a router with IPv6 firewall control answered but opened nothing
  kNoControl,    // no router with IPv6 firewall control answered in time
};

struct PinholeOutcome {
  PinholeWay way = PinholeWay::kTrying;
  std::string refusal;        // what the router said, when it refused
  Micros settledMicros = -1;  // how long the attempt took, microseconds
  bool tcpOpened = false;     // the same TCP port is open too (when asked for)
};

// The one line about the outcome for standard output (without the program's name), and a
// short note for the window's title; both empty while the attempt goes on. `address` is the
// host's own IPv6 address and `port` its UDP port; with `tcp` browser guests are served on
// the same TCP port, and the advice names that port too.
[[nodiscard]] std::string PinholeLine(const PinholeOutcome& outcome, const std::string& address,
                                      std::uint16_t port, bool tcp = false);
[[nodiscard]] std::string PinholeTitleNote(const PinholeOutcome& outcome);
// The name an outcome goes by in a JSON file.
[[nodiscard]] std::string_view PinholeWayName(PinholeWay way);
// Whether a guest from another home can reach the host's IPv6 address as far as the router
// is concerned: the pinhole is open or there is no firewall to open.
[[nodiscard]] inline bool PinholeLetsIn(PinholeWay way) {
  return way == PinholeWay::kOpened || way == PinholeWay::kFirewallOff;
}

class Ipv6Pinhole {
 public:
  struct Options {
    std::string address;                // this machine's IPv6 address the pinhole leads to
    std::uint16_t port = 0;             // the host's UDP port
    bool tcp = false;                   // the same TCP port too (browser guests)
    Micros giveUpAfter = 2'000'000;     // no gateway within this: PinholeWay::kNoControl
    std::uint32_t leaseSeconds = 1200;  // asked for; renewed at half of it
    // Called once, on the pinhole's thread, when the attempt has settled.
    std::function<void(const PinholeOutcome&)> settled;
  };

  // Starts asking at once, on a thread of its own.
  explicit Ipv6Pinhole(Options options);
  // Closes the pinhole (waiting for an attempt under way to end first) and stops.
  ~Ipv6Pinhole();
  Ipv6Pinhole(const Ipv6Pinhole&) = delete;
  Ipv6Pinhole& operator=(const Ipv6Pinhole&) = delete;

  // The outcome so far; PinholeWay::kTrying until it settles. Any thread.
  [[nodiscard]] PinholeOutcome outcome() const;

  // Closes the pinhole now and renews it no more. Safe to call more than once, from any
  // thread; returns once the router has been told (or could not be).
  void Remove() { lease_->Remove(); }

  struct Gateway;  // the library's handles and the pinholes' ids, used by the lease's steps

 private:
  Options options_;
  mutable std::mutex mutex_;  // guards outcome_
  PinholeOutcome outcome_;
  std::unique_ptr<Gateway> gateway_;
  std::unique_ptr<RouterLease> lease_;  // last: its thread uses the rest
};

}  // namespace fd::net
