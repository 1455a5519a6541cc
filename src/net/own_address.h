// The machine's own addresses, for the lines that tell another player how to join: the first
// IPv4 address that is not a loopback one, and the first IPv6 address that others on the
// internet can reach, with the rule that tells such an IPv6 address from one that only
// reaches as far as the home. In a POSIX form and a Windows form side by side.
#pragma once

#include <string>
#include <string_view>

namespace fd::net {

// The first IPv4 address of this machine that is not a loopback one, in dotted form; empty
// when it has none (or the system would not say).
[[nodiscard]] std::string OwnIpv4Address();

// Whether `text` is an IPv6 address in its text form that is meant to be reached from
// beyond the home: not unspecified, loopback, link-local (fe80::/10), unique-local
// (fc00::/7), the old site-local (fec0::/10), multicast (ff00::/8) or an IPv4 address in
// IPv6 form (::ffff:0:0/96, ::/96). The documentation prefix 2001:db8::/32 counts as
// reachable, so that tests on made-up networks see what a home on the internet sees.
// Anything that is not an IPv6 address, a zone suffix ("%eth0") included, counts as not.
[[nodiscard]] bool IsGlobalIpv6(std::string_view text);

// The first IPv6 address of this machine for which IsGlobalIpv6 holds, in its shortest text
// form (no brackets); empty when it has none.
[[nodiscard]] std::string OwnIpv6Address();

}  // namespace fd::net
