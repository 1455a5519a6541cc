// Which TCP connection gives way when a newcomer arrives at the host's full TCP side. A few
// addresses must not be able to fill it: connections are bounded per address, per address
// prefix (an IPv4 /24, an IPv6 /48: what one home or one hosting customer usually holds)
// and in all, and a newcomer is never refused while a connection that has proved nothing
// (or has fallen quiet) is held. At a full bound the newcomer takes the place of such a
// connection from within that bound: the one of the fullest prefix, then of the fullest
// address, and of those the oldest. An attacker reopening what is closed therefore evicts
// its own connections, never a source that holds fewer.
//
// Pure logic, no sockets; plain C++17, since the WebSocket server that calls it is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace fd::net {

// The prefix an address counts against, as text: "a.b.c/24" for IPv4 (an IPv4-mapped IPv6
// address counts as its IPv4 one), the first three groups and "/48" for IPv6, or the text
// itself when it is not an address.
std::string AddressPrefix(const std::string& address);

struct AdmissionLimits {
  std::size_t connections = 0;  // open at once, in all
  std::size_t perAddress = 0;   // open at once from one address
  std::size_t perPrefix = 0;    // open at once from one prefix
};

// One connection held open.
struct HeldConnection {
  std::uint64_t id = 0;
  std::string address;
  std::string prefix;
  std::uint64_t arrival = 0;  // its place in the order of arrival: the lower, the older
  bool evictable = false;     // it has proved nothing, or has fallen quiet
};

struct Admission {
  bool admit = false;
  std::optional<std::uint64_t> evict;  // the connection to close first, when one must go
};

// Whether a newcomer from `address` (with its `prefix`) is taken in, and whom it replaces.
Admission Admit(const std::vector<HeldConnection>& held, const std::string& address,
                const std::string& prefix, const AdmissionLimits& limits);

}  // namespace fd::net
