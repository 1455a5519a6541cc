// The machine's own IPv4 address, for the line that tells another player how to join: in a
// POSIX form and a Windows form side by side.
#pragma once

#include <string>

namespace fd::net {

// The first IPv4 address of this machine that is not a loopback one, in dotted form; empty
// when it has none (or the system would not say).
[[nodiscard]] std::string OwnIpv4Address();

}  // namespace fd::net
