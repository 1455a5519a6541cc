# Figures of online play for scripts/bench, sourced by it: a match hosted, joined and
# watched on loopback after a flood of datagrams from addresses that never echoed a cookie
# (the guest's key to the host's game taking it, bytes per peer, the host's replies to the
# flood per byte of it),
# and a host with a guest and 16 watchers in an idle match (frame pace, CPU share). Each
# figure goes to $figures as "name value". With root, scripts/test.d/netlink adds the same
# key figures over its bad link.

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
    c = v["online_idle16_cpu_percent"]
    row("Online host with 16 watchers: CPU share of one core, idle match", c, "%", 2, "2 %", "< 1", c < 2)
'
