// Asking the home router to forward the host's UDP port, so that a player in another home
// can reach it: UPnP-IGD through miniupnpc first, NAT-PMP through libnatpmp when no
// gateway device answers. The attempt runs on a thread of its own, so the game's first
// picture never waits for the router; once it has settled, the mapping's lease is renewed
// on that thread while the host runs, and the mapping is removed when the object goes (or
// at Remove(), which an exit path may call first). The wording of what the host says about
// the outcome lives here too, as pure functions with table-driven tests.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "net/router_lease.h"
#include "platform/platform.h"

namespace fd::net {

// How the router was asked, or why it was not.
enum class MappingWay : std::uint8_t {
  kTrying,   // still asking
  kUpnp,     // a UPnP Internet Gateway Device forwards the port
  kNatPmp,   // a NAT-PMP gateway forwards the port
  kRefused,  // a router answered but would not forward the port
  kNone,     // no router answered in time
};

struct MappingOutcome {
  MappingWay way = MappingWay::kTrying;
  std::string externalAddress;     // the router's outside address, dotted IPv4; may be empty
  std::uint16_t externalPort = 0;  // the port others reach, when mapped
  // The router's own outside address is a private, shared (carrier-grade NAT) or reserved
  // one, or the router said it is not connected: another router may stand in front.
  bool anotherRouterInFront = false;
  std::string refusal;        // what the router said, when it refused
  Micros settledMicros = -1;  // how long the attempt took, microseconds
  bool tcpMapped = false;     // the same TCP port is forwarded too (when asked for)
  // With kNone: this machine has no route to a network, so no router was asked at all.
  bool noRoute = false;
};

// Whether a dotted IPv4 address lies in a range that is not reachable from the internet at
// large: private, shared address space (100.64.0.0/10), loopback, link-local, the
// documentation and benchmarking networks, and the reserved blocks. Anything that is not a
// dotted IPv4 address counts as reserved.
[[nodiscard]] bool IsReservedIpv4(std::string_view dotted);

// The router's word for its outside address, kept only when it is a dotted IPv4 address
// other than 0.0.0.0 (the router is not trusted to send something fit to print); empty
// otherwise.
[[nodiscard]] std::string OutsideAddress(std::string_view text);

// The one line about the outcome for standard output (without the program's name), and a
// short note for the window's title ("UPnP", "NAT-PMP", "no router"); both empty while the
// attempt goes on. `port` is the host's own UDP port; with `tcp` browser guests are served
// on the same TCP port, and the line's advice names that port too.
[[nodiscard]] std::string MappingLine(const MappingOutcome& outcome, std::uint16_t port,
                                      bool tcp = false);
[[nodiscard]] std::string MappingTitleNote(const MappingOutcome& outcome);
// The name a mapping way goes by in a line or a JSON file.
[[nodiscard]] std::string_view MappingWayName(MappingWay way);

class PortMapping {
 public:
  struct Options {
    std::uint16_t port = 0;                   // the host's UDP port, mapped to the same outside
    std::string description = "Forest Duel";  // what the router's list calls the mapping
    Micros giveUpAfter = 2'000'000;           // no router within this: MappingWay::kNone
    std::uint32_t leaseSeconds = 1200;        // asked for; renewed at half of it
    // Also the same TCP port, to the same outside port (for a server beside the host's
    // datagrams, such as a browser guest's page); the UDP port alone decides the outcome.
    bool tcp = false;
    // Called once, on the mapping's thread, when the attempt has settled.
    std::function<void(const MappingOutcome&)> settled;
  };

  // Starts asking at once, on a thread of its own.
  explicit PortMapping(Options options);
  // Removes the mapping (waiting for an attempt under way to end first) and stops.
  ~PortMapping();
  PortMapping(const PortMapping&) = delete;
  PortMapping& operator=(const PortMapping&) = delete;

  // The outcome so far; MappingWay::kTrying until it settles. Any thread.
  [[nodiscard]] MappingOutcome outcome() const;

  // Removes the mapping now and renews it no more. Safe to call more than once, from any
  // thread; returns once the router has been told (or could not be).
  void Remove() { lease_->Remove(); }

  struct Router;  // what was found: the library's handles, used by the lease's steps

 private:
  [[nodiscard]] MappingOutcome Ask();

  Options options_;
  mutable std::mutex mutex_;  // guards outcome_
  MappingOutcome outcome_;
  std::unique_ptr<Router> router_;
  std::unique_ptr<RouterLease> lease_;  // last: its thread uses the rest
};

}  // namespace fd::net
