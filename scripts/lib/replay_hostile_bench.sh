# shellcheck shell=bash
# For scripts/bench: hostile replay files given to both programs' --replay, each refused in
# one line with exit code 2; the figures are the longest any took (goal: 10 s) and the most
# memory any held (its peak resident set; goal: 256 MB), over a file of 100,000 arrays in
# one another in its keys (200 KB), one of 64 MiB, and one of 200,000 values in 1 MiB.
#   replay_hostile_figures BUILD WORK   (writes "name value" lines on standard output)
replay_hostile_figures() {
  local build=$1 work=$2 head program file rc seconds kb most_s=0 most_kb=0
  head='{"format": "forestduel replay", "version": 1, "program": "1", "clock": 0,
 "pollMicros": 10, "players": ["local", "local"], "hosted": false, "date": "",
 "result": "unfinished", "frames": 0, "times": [], "keys": ['
  {
    printf '%s' "$head"
    head -c 100000 /dev/zero | tr '\0' '['
    head -c 100000 /dev/zero | tr '\0' ']'
    printf ']}\n'
  } >"$work/hostile-deep.json"
  {
    printf '%s]}' "$head"
    head -c $((64 << 20)) /dev/zero | tr '\0' ' '
  } >"$work/hostile-huge.json"
  {
    printf '%s' "$head"
    awk 'BEGIN { for (i = 0; i < 199999; i++) printf "0," }'
    printf '0]}\n'
  } >"$work/hostile-many.json"
  for program in "$build/forestduel-headless" "$build/forestduel"; do
    for file in "$work"/hostile-*.json; do
      rc=0
      /usr/bin/time -f '%e %M' -o "$work/hostile.time" "$program" --replay "$file" \
        >/dev/null 2>"$work/hostile.err" </dev/null || rc=$?
      if [ "$rc" -ne 2 ] || [ "$(wc -l <"$work/hostile.err")" -ne 1 ]; then
        echo "bench: $program --replay $file: exit code $rc, said: $(cat "$work/hostile.err")" >&2
      fi
      read -r seconds kb < <(tail -n 1 "$work/hostile.time")
      most_s=$(awk -v a="$most_s" -v b="$seconds" 'BEGIN { print (b > a ? b : a) }')
      [ "$kb" -gt "$most_kb" ] && most_kb=$kb
    done
  done
  rm -f "$work"/hostile-*.json
  echo "replay_hostile_seconds_max $most_s"
  echo "replay_hostile_peak_mb_max $(awk -v k="$most_kb" 'BEGIN { print k / 1024 }')"
}
