# Figures of online play for scripts/bench, sourced by it: a match hosted, joined and
# watched on loopback after a flood of datagrams from addresses that never echoed a cookie
# (the guest's key to the host's game taking it, bytes per peer, the host's replies to the
# flood per byte of it),
# and a host with a guest and 16 watchers in an idle match (frame pace, CPU share). Each
# figure goes to $figures as "name value". With root, scripts/test.d/netlink adds the same
# key figures over its bad link. online_window_figures measures what a person sees: a key
# typed into the guest's window to the guest's window changing, between two real windows
# on the X display, on loopback and (with root) over a link of 75 ms each way.

# The 95th percentile of the guest's keys, milliseconds: from when the guest sent each key
# (its state) to when the host's game took it (the host's network figures).
online_key_p95() {
  jq -n --slurpfile g "$1" --slurpfile h "$2" '
    [$h[0].guestKeysTaken[] | .[1] - $g[0].keySentAt[.[0] - 1]] | sort as $l
    | $l[(($l | length) - 1) * 95 / 100 | floor] / 1000'
}

# The 95th percentile of the host's pings' one-way delays as the guest saw them, ms (both
# ends on this machine's one clock): the link's own delay, jitter and all.
online_link_p95() {
  jq '.pingDelayMicros | sort as $l | $l[(($l | length) - 1) * 95 / 100 | floor] / 1000' "$1"
}

# Sends the host at 127.0.0.1:$1 what an attacker who has not echoed a cookie might: hellos,
# joins with forged cookies, other versions' datagrams, junk. Their bytes and the host's
# replies are in its network figures (strangerBytesIn, strangerBytesOut).
online_stranger_flood() {
  python3 - "$1" <<'PY'
import os, socket, sys
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
to = ("127.0.0.1", int(sys.argv[1]))
for i in range(2000):
    kind = i % 5
    if kind == 0:
        d = b"FD\x02\x01" + os.urandom(16) + bytes(76)           # a hello
    elif kind == 1:
        d = b"FD\x02\x03" + os.urandom(37) + b"\x01" + os.urandom(16)  # a join, forged cookie
    elif kind == 2:
        d = b"FD\x01\x01\x01" + os.urandom(8)                     # the first version
    elif kind == 3:
        d = b"FD\x07\x01"                                           # too small to answer
    else:
        d = os.urandom(1 + i % 1400)
    s.sendto(d, to)
PY
}

online_figures() {
  local headless=$1 work=$2/online scripts=$fd_root/tests/net/scripts
  mkdir -p "$work"
  local port=47690
  "$headless" --host "$port" --code 7K3F-Q9XM --watch-code WWWW-1234 --realtime --key-ms 30 \
    --max-seconds 200 --keys "$scripts/host-briefing.json" --net-state "$work/net.json" \
    >"$work/host.out" 2>&1 &
  local host=$!
  fd_await_line "$work/host.out" 60 '--watch' || true
  online_stranger_flood "$port"
  "$headless" --watch "127.0.0.1:$port" --code WWWW-1234 >/dev/null 2>&1 &
  local watcher=$!
  # The same timed match as ever, so that the figures compare from one run to the next.
  "$headless" --join "127.0.0.1:$port" --code 7K3F-Q9XM --key-ms 30 \
    --keys "$scripts/guest-wins.json" --state "$work/guest.json" >/dev/null 2>&1 || true
  wait "$host" "$watcher" || true
  echo "online_loopback_key_p95_ms $(online_key_p95 "$work/guest.json" "$work/net.json")" >>"$figures"
  echo "online_loopback_one_way_ms $(jq '.peers[0].roundTripMicros / 2000' "$work/net.json")" >>"$figures"
  jq -r '.peers[] | "online_\(.role)_avg_kbs \(.bytesOut / (.connectedMicros / 1e6) / 1000)",
                    "online_\(.role)_peak_kbs \(.peakBytesPerSecond / 1000)"' "$work/net.json" >>"$figures"
  jq -r '"online_stranger_reply_ratio \(.strangerBytesOut / .strangerBytesIn)"' "$work/net.json" >>"$figures"

  # An idle match with a guest and 16 watchers: the host's frames and CPU share.
  port=47691
  echo '[]' >"$work/none.json"
  "$headless" --host "$port" --code 7K3F-Q9XM --watch-code WWWW-1234 --realtime \
    --max-seconds 16 --keys "$scripts/host-briefing.json" --net-state "$work/idle.json" \
    >"$work/idle.out" 2>&1 &
  host=$!
  fd_await_line "$work/idle.out" 60 '--watch' || true
  local peers=()
  "$headless" --join "127.0.0.1:$port" --code 7K3F-Q9XM --keys "$work/none.json" >/dev/null 2>&1 &
  peers+=($!)
  for _ in $(seq 16); do
    "$headless" --watch "127.0.0.1:$port" --code WWWW-1234 >/dev/null 2>&1 &
    peers+=($!)
  done
  # Every watcher derives its key (a memory-hard hash each) before the measuring starts.
  sleep 4
  # CPU time of all the host's threads, nanoseconds (finer than the clock ticks of stat).
  cpu_ns() { cat /proc/"$1"/task/*/schedstat | awk '{ t += $1 } END { printf "%d\n", t }'; }
  local before after
  before=$(cpu_ns "$host")
  sleep 10
  after=$(cpu_ns "$host")
  echo "online_idle16_cpu_percent $(awk -v t=$((after - before)) 'BEGIN { print t / 1e9 / 10 * 100 }')" >>"$figures"
  wait "$host" || true
  wait "${peers[@]}" || true
  # The first frames share their time with the peers joining.
  jq -r '.idleFrameMicros[5:] | "online_idle16_frame_mean_ms \((add / length) / 1000)",
         "online_idle16_frame_worst_ms \(map(. / 1000 - 100 | fabs) | max)"' \
    "$work/idle.json" >>"$figures"
  jq -r '"online_idle16_peers \(.peers | length)"' "$work/idle.json" >>"$figures"

  if [ "$(id -u)" = 0 ]; then
    FD_NET_FIGURES=$figures "$fd_root/scripts/test.d/netlink" >/dev/null ||
      echo "bench: the bad link's run failed" >&2
  fi
}

# The table's rows for these figures (awk, inside the table's END block: v[], row()).
online_rows='
    r = v["online_stranger_reply_ratio"]
    row("Online: bytes sent to addresses that never echoed a cookie, per byte they sent", r, "", 1, "1", "≤ 1", r <= 1)
    d = v["CodeKey"] / 1e6
    row("Online: a peer derives its code key (Argon2id, 3 passes over 64 MiB)", d, "ms", 300, "100..300 ms", "in range", d >= 100 && d <= 300)
    e = v["SealPicturePiece"] / 1e3; o = v["OpenPicturePiece"] / 1e3
    row("Online: sealing a 1100-byte picture piece (XChaCha20-Poly1305)", e, "µs", 20, "20 µs", "< 1", e < 20)
    row("Online: opening a 1100-byte picture piece", o, "µs", 20, "20 µs", "< 1", o < 20)
    o = v["online_loopback_one_way_ms"]; k = v["online_loopback_key_p95_ms"]
    row("Online, loopback: guest key to the host game taking it, 95th percentile", k, "ms", o + 5, sprintf("one way %.2g ms + 5 ms", o), "< 1", k < o + 5)
    if ("online_badlink_key_p95_ms" in v) {
      o = v["online_badlink_one_way_p95_ms"]; k = v["online_badlink_key_p95_ms"]
      row("Online, bad link (40 ± 10 ms, 10 % loss): guest key to the host game, 95th percentile", k, "ms", o + 5, sprintf("the link one way, 95th percentile, %.3g ms + 5 ms", o), "< 1", k < o + 5)
    }
    for (i = 0; i < 2; ++i) {
      r = i == 0 ? "guest" : "watcher"
      a = v["online_" r "_avg_kbs"]; p = v["online_" r "_peak_kbs"]
      row("Online: bytes to the " r " over a whole match, average", a, "KB/s", 3, "3 KB/s", "< 1", a < 3)
      row("Online: bytes to the " r ", busiest second", p, "KB/s", 64, "64 KB/s", "< 1", p < 64)
    }
    m = v["online_idle16_frame_mean_ms"]; w = v["online_idle16_frame_worst_ms"]
    row(sprintf("Online host with a guest and %d watchers: idle frame, mean", v["online_idle16_peers"] - 1), m, "ms", 100, "100 ms", "1 ± 0.03", m >= 97 && m <= 103)
    row("Online host with 16 watchers: idle frame, worst distance from 100 ms", w, "ms", 3, "3 ms", "≤ 1", w <= 3)
    for (i = 0; i < 2; ++i) {
      t = i == 0 ? "loopback" : "delayed"
      k = v["online_window_" t "_key_median_ms"]
      if (!(("online_window_" t "_key_median_ms") in v) || k < 0) continue
      label = sprintf("median of %d (95th percentile %.3g ms)", v["online_window_" t "_key_samples"], v["online_window_" t "_key_p95_ms"])
      if (t == "loopback") {
        row("Online, loopback, two windows: key on the guest'"'"'s window to its picture changing, " label, k, "ms", 17, "17 ms", "< 1", k < 17)
      } else {
        r = v["online_window_delayed_round_trip_ms"]
        row("Online, 75 ms each way, two windows: key on the guest'"'"'s window to its picture changing, " label, k, "ms", r + 10, sprintf("round trip %.3g ms + 10 ms", r), "< 1", k < r + 10)
      }
    }
    c = v["online_idle16_cpu_percent"]
    row("Online host with 16 watchers: CPU share of one core, idle match", c, "%", 2, "2 %", "< 1", c < 2)
'

# A link of $2 ms each way between two network namespaces made here, $1-h (the host, at
# 10.78.0.1) and $1-g (the guest, at 10.78.0.2), with a third, $1-l, holding the bridge and
# the delay: the guest's side goes through a VDE hub and a wire filter, which delays both
# directions. Needs root. online_delayed_link_down $1 stops what it started and deletes the
# namespaces.
online_delayed_link() {
  local tag=$1 ms=$2 dir=$3 ns
  for ns in "$tag-h" "$tag-g" "$tag-l"; do ip netns add "$ns"; ip netns exec "$ns" ip link set lo up; done
  local l=(ip netns exec "$tag-l")
  "${l[@]}" ip link add br0 type bridge
  "${l[@]}" ip link set br0 up
  ip link add lh netns "$tag-h" type veth peer name lhl netns "$tag-l"
  ip netns exec "$tag-h" ip addr add 10.78.0.1/24 dev lh
  ip netns exec "$tag-h" ip link set lh up
  "${l[@]}" ip link set lhl master br0 up
  ip link add lg netns "$tag-g" type veth peer name lgl netns "$tag-l"
  ip netns exec "$tag-g" ip addr add 10.78.0.2/24 dev lg
  ip netns exec "$tag-g" ip link set lg up
  "${l[@]}" ip link add brg type bridge
  "${l[@]}" ip link set brg up
  "${l[@]}" ip link set lgl master brg up
  "${l[@]}" ip tuntap add dev tapa mode tap
  "${l[@]}" ip tuntap add dev tapb mode tap
  "${l[@]}" ip link set tapa master brg up
  "${l[@]}" ip link set tapb master br0 up
  "${l[@]}" vde_switch --daemon --hub --tap tapa --sock "$dir/hub" --pidfile "$dir/hub.pid" \
    </dev/null >"$dir/hub.log" 2>&1
  for _ in $(seq 50); do [ -e "$dir/hub/ctl" ] && break; sleep 0.1; done
  "${l[@]}" setsid -f sh -c "echo \$\$ > '$dir/filter.pid'; exec sleep infinity | exec wirefilter -v '$dir/hub:tap://tapb' -d $ms" \
    </dev/null >"$dir/filter.log" 2>&1
  for _ in $(seq 50); do [ -s "$dir/filter.pid" ] && break; sleep 0.1; done
  # The two ends know each other's hardware address, so no lookup is delayed or lost.
  local hmac gmac
  hmac=$(ip netns exec "$tag-h" cat /sys/class/net/lh/address)
  gmac=$(ip netns exec "$tag-g" cat /sys/class/net/lg/address)
  ip netns exec "$tag-h" ip neigh replace 10.78.0.2 lladdr "$gmac" dev lh nud permanent
  ip netns exec "$tag-g" ip neigh replace 10.78.0.1 lladdr "$hmac" dev lg nud permanent
}

online_delayed_link_down() {
  local tag=$1 dir=$2 ns
  # The filter's id is that of the shell leading its own process group (the filter and the
  # sleep that holds its input open): the whole group goes.
  if [ -s "$dir/filter.pid" ]; then kill -- "-$(cat "$dir/filter.pid")" 2>/dev/null || true; fi
  if [ -s "$dir/hub.pid" ]; then kill "$(cat "$dir/hub.pid")" 2>/dev/null || true; fi
  for ns in "$tag-h" "$tag-g" "$tag-l"; do ip netns del "$ns" 2>/dev/null || true; done
}

# A match between two real windows under the X display: the host's (in network namespace
# $5, if given) and the guest's joining it at $7 (in namespace $6, if given). Once the match
# shows, $2 (online_key_probe) types 100 keys into the guest's window and times each to the
# guest's window changing; its figures go to $figures under the tag $4, with the link's
# round trip as the guest's window says it ("online_TAG_round_trip_ms").
online_window_key() {
  local game=$1 probe=$2 dir=$3 tag=$4 hostns=${5:-} guestns=${6:-} address=${7:-127.0.0.1}
  local port=47693 inhost=() inguest=()
  [ -z "$hostns" ] || inhost=(ip netns exec "$hostns")
  [ -z "$guestns" ] || inguest=(ip netns exec "$guestns")
  mkdir -p "$dir/home"
  # A home of its own: the window keeps nothing of the bench's in the person's.
  HOME=$dir/home XDG_CONFIG_HOME=$dir/home XDG_DATA_HOME=$dir/home "${inhost[@]}" "$game" \
    --host --port "$port" --code 7K3F-Q9XM --watch-code WWWW-1234 --no-port-mapping --no-replay \
    >"$dir/host.out" 2>&1 &
  local host=$!
  local hostwin guestwin guest=""
  hostwin=$(fd_await_window 30 --name "hosting") || {
    echo "bench: $tag: the host's window never opened" >&2
    fd_stop "$host"
    return 1
  }
  HOME=$dir/home XDG_CONFIG_HOME=$dir/home XDG_DATA_HOME=$dir/home "${inguest[@]}" "$game" \
    --join "$address:$port" --code 7K3F-Q9XM >"$dir/guest.out" 2>&1 &
  guest=$!
  if guestwin=$(fd_await_window 30 --name "you are player 2") &&
    fd_await_title "$hostwin" 30 'you are player 1'; then
    # The host answers the briefing; the match shows on both once the guest has its picture.
    timeout 10 xdotool windowfocus --sync "$hostwin" && xdotool key Return
    fd_await_title "$guestwin" 30 'online, [0-9]+ ms' || true
    sleep 1
    timeout 10 xdotool windowfocus --sync "$guestwin" || true
    "$probe" "$guestwin" 100 "$tag" >>"$figures" || echo "bench: $tag: no key showed" >&2
    xprop -id "$guestwin" _NET_WM_NAME |
      sed -n 's/.*online, \([0-9]*\) ms.*/online_'"$tag"'_round_trip_ms \1/p' >>"$figures"
  else
    echo "bench: $tag: the guest never joined" >&2
  fi
  fd_stop "$guest"
  fd_stop "$host"
}

# The window figures: on loopback, and (as root) over a link of 75 ms each way.
online_window_figures() {
  local game=$1 probe=$2 work=$3/online-window
  mkdir -p "$work/loopback"
  online_window_key "$game" "$probe" "$work/loopback" window_loopback
  if [ "$(id -u)" = 0 ]; then
    local tag=fdw$$
    mkdir -p "$work/delayed"
    online_delayed_link "$tag" 75 "$work/delayed"
    online_window_key "$game" "$probe" "$work/delayed" window_delayed "$tag-h" "$tag-g" 10.78.0.1
    online_delayed_link_down "$tag" "$work/delayed"
  fi
}
