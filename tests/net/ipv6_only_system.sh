#!/bin/sh
# Runs the web server's test of listening on every IPv6 address in a network namespace of its
# own whose sockets are IPv6-only unless told otherwise, as every Windows socket is: there an
# IPv4 browser reaches the server only if the server asks for both kinds. It needs root for
# the namespace; without root it is skipped (exit code 77).
set -eu
[ "$(id -u)" = 0 ] || exit 77
command -v unshare >/dev/null && command -v ip >/dev/null || exit 77
exec timeout 60 unshare -n sh -c '
  ip link set lo up
  sysctl -qw net.ipv6.bindv6only=1
  exec "$0" --gtest_filter=WebServer.ListeningOnEveryIpv6AddressServesIpv4BrowsersToo
' "$1"
