# shellcheck shell=bash
# Two homes on a small internet, every part in a network namespace made here, for tests of
# online play across real routers. Source it from a test that runs as root; it uses the
# test's own clean-up (call homes_down from it) and stops what it starts by process id.
#
#   homes_up TAG WORK     makes the namespaces TAG-net (the internet: a bridge), TAG-r1 and
#                         TAG-r2 (each home's router, doing NAT with nftables), TAG-h1 (a
#                         machine in home 1) and TAG-g2 (a machine in home 2); WORK is a
#                         folder for the logs and files of what runs
#   homes_in NAME CMD...  runs CMD in the namespace NAME: net, r1, r2, h1 or g2
#   homes_ns NAME         the namespace's full name, for `ip netns exec` in the background
#   homes_stun            starts a small STUN responder on the internet (for miniupnpd,
#                         which learns its outside address by STUN)
#   homes_upnp [natpmp]   starts Debian's miniupnpd on router 1 with a config file of its own
#                         (UPnP-IGD and NAT-PMP; with "natpmp", NAT-PMP alone) and waits
#                         until it serves
#   homes_upnp_stop       stops it again
#   homes_mappings        prints the port forwardings router 1 holds, one a line
#   homes_pinholes        prints the IPv6 pinholes router 1 holds, one a line
#   homes_down            stops all of it and deletes the namespaces
#
# Addresses: the internet is 203.0.113.0/24 (a documentation network, which never leaves
# these namespaces): router 1 is 203.0.113.1, router 2 203.0.113.2, the STUN responder
# 203.0.113.100 and .101. Home 1 is 192.168.1.0/24 (router .1, h1 .2), home 2
# 192.168.2.0/24 (router .1, g2 .2). A new machine in a home, say a browser as the guest
# beside g2, is one more `homes_machine 2 NAME ADDRESS` call.
#
# IPv6 (every address from the documentation prefix 2001:db8::/32, not translated): the
# internet is 2001:db8:ff::/64 (router 1 ::1, router 2 ::2), home 1 2001:db8:1::/64 and
# home 2 2001:db8:2::/64 (the router ::1, a machine the same last number as its IPv4 one).
# A router's IPv6 firewall is the same forward chain as its IPv4 one: what nobody inside
# asked for stays out, unless miniupnpd has opened a pinhole (its rules join the chain
# miniupnpd).

homes_tag=""
homes_work=""
homes_pids=()
homes_namespaces=()
homes_upnp_pid=""

homes_in() {
  local name=$1
  shift
  ip netns exec "$homes_tag-$name" "$@"
}

# The full name of the namespace NAME. To start a process in the background whose id is
# its own (and not a subshell's), write `ip netns exec "$(homes_ns NAME)" CMD... &`.
homes_ns() {
  echo "$homes_tag-$1"
}

# homes_machine HOME NAME ADDRESS: a machine in home HOME (1 or 2) at 192.168.HOME.ADDRESS,
# on the router's LAN bridge, with the router as its default gateway.
homes_machine() {
  local home=$1 name=$2 address=$3
  local ns=$homes_tag-$name
  ip netns add "$ns"
  homes_namespaces+=("$ns")
  ip -n "$ns" link set lo up
  ip link add eth0 netns "$ns" type veth peer name "$name" netns "$homes_tag-r$home"
  ip -n "$homes_tag-r$home" link set "$name" master lan up
  ip -n "$ns" addr add "192.168.$home.$address/24" dev eth0
  # No wait for duplicate address detection: nothing else here takes the address.
  ip -n "$ns" addr add "2001:db8:$home::$address/64" dev eth0 nodad
  ip -n "$ns" link set eth0 up
  ip -n "$ns" route add default via "192.168.$home.1"
  ip -n "$ns" -6 route add default via "2001:db8:$home::1"
}

homes_router() {
  local home=$1
  local ns=$homes_tag-r$home
  ip netns add "$ns"
  homes_namespaces+=("$ns")
  ip -n "$ns" link set lo up
  ip link add wan netns "$ns" type veth peer name "r$home" netns "$homes_tag-net"
  ip -n "$homes_tag-net" link set "r$home" master br0 up
  ip -n "$ns" addr add "203.0.113.$home/24" dev wan
  ip -n "$ns" addr add "2001:db8:ff::$home/64" dev wan nodad
  ip -n "$ns" link set wan up
  ip -n "$ns" link add lan type bridge
  ip -n "$ns" addr add "192.168.$home.1/24" dev lan
  ip -n "$ns" addr add "2001:db8:$home::1/64" dev lan nodad
  ip -n "$ns" link set lan up
  homes_in "r$home" sysctl -qw net.ipv4.ip_forward=1
  homes_in "r$home" sysctl -qw net.ipv6.conf.all.forwarding=1
  # The other home's IPv6 network lies behind the other router.
  local other=$((3 - home))
  ip -n "$ns" -6 route add "2001:db8:$other::/64" via "2001:db8:ff::$other"
  # A home router: the home's traffic goes out under the router's address, and nothing
  # from outside comes in unless it answers that traffic or a forwarding (miniupnpd's
  # chains, empty until it adds to them) lets it.
  homes_in "r$home" nft -f - <<NFT
table inet home {
  chain forward {
    type filter hook forward priority 0; policy drop;
    ct state established,related accept
    iifname "lan" accept
    jump miniupnpd
  }
  chain miniupnpd {
  }
  chain prerouting {
    type nat hook prerouting priority -100; policy accept;
    jump prerouting_miniupnpd
  }
  chain postrouting {
    type nat hook postrouting priority 100; policy accept;
    jump postrouting_miniupnpd
    oifname "wan" ip saddr 192.168.$home.0/24 masquerade
  }
  chain prerouting_miniupnpd {
  }
  chain postrouting_miniupnpd {
  }
}
NFT
}

homes_up() {
  homes_tag=$1
  homes_work=$2
  ip netns add "$homes_tag-net"
  homes_namespaces+=("$homes_tag-net")
  ip -n "$homes_tag-net" link set lo up
  ip -n "$homes_tag-net" link add br0 type bridge
  ip -n "$homes_tag-net" addr add 203.0.113.100/24 dev br0
  ip -n "$homes_tag-net" addr add 203.0.113.101/24 dev br0
  ip -n "$homes_tag-net" addr add 2001:db8:ff::100/64 dev br0 nodad
  ip -n "$homes_tag-net" link set br0 up
  homes_router 1
  homes_router 2
  homes_machine 1 h1 2
  homes_machine 2 g2 2
}

# The STUN responder: RFC 5780's binding test as miniupnpd asks it. It answers from the
# address and port a request's CHANGE-REQUEST asks for, with the address it saw
# (MAPPED-ADDRESS and XOR-MAPPED-ADDRESS) and the other address (OTHER-ADDRESS).
homes_stun() {
  cat >"$homes_work/stun.py" <<'PY'
import select, socket, struct, sys
primary, other, port, other_port = "203.0.113.100", "203.0.113.101", 3478, 3479
socks = {}
for ip in (primary, other):
    for p in (port, other_port):
        s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        s.bind((ip, p))
        socks[(ip, p)] = s
def attr(kind, value):
    return struct.pack("!HH", kind, len(value)) + value
def address(ip, p, xor=False):
    raw = socket.inet_aton(ip)
    if xor:
        p ^= 0x2112
        raw = bytes(a ^ b for a, b in zip(raw, b"\x21\x12\xa4\x42"))
    return struct.pack("!BBH", 0, 1, p) + raw
print("stun: ready", flush=True)
while True:
    readable, _, _ = select.select(list(socks.values()), [], [], 60)
    for s in readable:
        data, (ip, p) = s.recvfrom(2048)
        if len(data) < 20 or data[0:2] != b"\x00\x01":
            continue
        change = 0
        at = 20
        while at + 4 <= len(data):
            kind, length = struct.unpack("!HH", data[at:at + 4])
            if kind == 3 and length == 4:
                change = data[at + 7]
            at += 4 + (length + 3) // 4 * 4
        here_ip, here_port = s.getsockname()
        out_ip = (other if here_ip == primary else primary) if change & 4 else here_ip
        out_port = (other_port if here_port == port else port) if change & 2 else here_port
        body = (attr(0x0001, address(ip, p)) + attr(0x0020, address(ip, p, True)) +
                attr(0x802C, address(other, other_port)))
        reply = struct.pack("!HH", 0x0101, len(body)) + data[4:20] + body
        socks[(out_ip, out_port)].sendto(reply, (ip, p))
PY
  ip netns exec "$homes_tag-net" python3 -u "$homes_work/stun.py" >"$homes_work/stun.log" 2>&1 &
  homes_pids+=($!)
  homes_wait_for "$homes_work/stun.log" "stun: ready" 10 "the STUN responder"
}

# homes_wait_for FILE TEXT SECONDS WHAT: waits until FILE holds TEXT, at most SECONDS.
homes_wait_for() {
  local file=$1 text=$2 what=$4
  fd_await_text "$file" "$3" "$text" && return 0
  echo "homes: $what did not say \"$text\" in $3 s:" >&2
  cat "$file" >&2 2>/dev/null || true
  return 1
}

homes_upnp() {
  local upnp=yes
  [ "${1:-}" = natpmp ] && upnp=no
  cat >"$homes_work/miniupnpd.conf" <<CONF
ext_ifname=wan
listening_ip=lan
http_port=0
enable_upnp=$upnp
enable_natpmp=yes
ext_perform_stun=yes
ext_stun_host=203.0.113.100
ext_stun_port=3478
secure_mode=yes
system_uptime=no
notify_interval=60
clean_ruleset_interval=600
uuid=3c0f5a5e-6c1d-4a8e-9d3e-0f0d0e0a0b01
upnp_table_name=home
upnp_nat_table_name=home
upnp_forward_chain=miniupnpd
upnp_nat_chain=prerouting_miniupnpd
upnp_nat_postrouting_chain=postrouting_miniupnpd
allow 1024-65535 192.168.1.0/24 1024-65535
deny 0-65535 0.0.0.0/0 0-65535
CONF
  ip netns exec "$homes_tag-r1" miniupnpd -f "$homes_work/miniupnpd.conf" -d \
    -P "$homes_work/miniupnpd.pid" >"$homes_work/miniupnpd.log" 2>&1 &
  homes_upnp_pid=$!
  homes_pids+=("$homes_upnp_pid")
  # It learns its outside address by STUN before it forwards anything.
  homes_wait_for "$homes_work/miniupnpd.log" "Port forwarding is now enabled" 20 "miniupnpd"
  if [ "$upnp" = yes ]; then
    homes_wait_for "$homes_work/miniupnpd.log" "HTTP listening on port" 10 "miniupnpd"
  else
    homes_wait_for "$homes_work/miniupnpd.log" "Listening for NAT-PMP" 10 "miniupnpd"
  fi
}

# Stops router 1's miniupnpd.
homes_upnp_stop() {
  [ -n "$homes_upnp_pid" ] || return 0
  kill "$homes_upnp_pid" 2>/dev/null || true
  wait "$homes_upnp_pid" 2>/dev/null || true
  homes_upnp_pid=""
}

homes_mappings() {
  homes_in r1 nft list chain inet home prerouting_miniupnpd | grep -E 'dnat' || true
}

# Prints the IPv6 pinholes router 1 holds, one a line. miniupnpd matches a pinhole's address
# in the raw IPv6 header (its destination is the 128 bits from bit 192), so a rule for
# 2001:db8:1::2 names 0x20010db8000100000000000000000002.
homes_pinholes() {
  homes_in r1 nft list chain inet home miniupnpd | grep -E '@nh,192,128 0x' || true
}

homes_down() {
  local pid ns
  for pid in "${homes_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${homes_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  homes_pids=()
  for ns in "${homes_namespaces[@]}"; do ip netns del "$ns" 2>/dev/null || true; done
  homes_namespaces=()
}
