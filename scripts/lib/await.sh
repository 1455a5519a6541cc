# shellcheck shell=bash
# Waits for events, never for a time: each returns as soon as what it waits for happens, and
# gives up only after SECONDS, so a busy machine only makes it slower. Plain bash; source it
# from any script (scripts/lib/common.sh does).
#   fd_await_line FILE SECONDS ERE [COUNT]   FILE holds COUNT lines (1 unless given) that
#                                            match ERE (grep -E); a FILE not there yet is
#                                            looked for once a second until it is
#   fd_await_text FILE SECONDS TEXT          FILE holds a line with TEXT in it
#   fd_await_exit PID SECONDS                process PID has ended (also one not this
#                                            shell's child)
#   fd_await_title WINDOW SECONDS ERE        the X window's title matches ERE
#   fd_await_window SECONDS SEARCH...        an X window that `xdotool search SEARCH...`
#                                            finds is there; prints the first one's id
# Each returns 0 when it happened, 1 when the time ran out.

# fd_count_matches GREP-MODE PATTERN COUNT: counts the first COUNT lines matching PATTERN
# (grep -E or -F) that arrive on standard input, ending as soon as there are that many.
fd_count_matches() {
  grep -c "$1" -m "$3" -- "$2" || true
}

# fd_follow_count GREP-MODE FILE SECONDS PATTERN COUNT: succeeds once FILE has that many.
fd_follow_count() {
  local found
  # tail follows the file by inotify; it is stopped by its id once the lines have come.
  found=$(
    fd_count_matches "$1" "$4" "$5" < <(exec timeout "$3" tail -n +1 -F -- "$2" 2>/dev/null)
    kill "$!" 2>/dev/null || true
  )
  [ "$found" -ge "$5" ]
}

fd_await_line() { fd_follow_count -E "$1" "$2" "$3" "${4:-1}"; }
fd_await_text() { fd_follow_count -F "$1" "$2" "$3" 1; }

fd_await_exit() {
  # A pidfd becomes readable when its process ends, zombie or not.
  python3 - "$1" "$2" <<'PY'
import os, select, sys
try:
    fd = os.pidfd_open(int(sys.argv[1]))
except ProcessLookupError:
    sys.exit(0)
sys.exit(0 if select.select([fd], [], [], float(sys.argv[2]))[0] else 1)
PY
}

fd_await_title() {
  local window=$1 seconds=$2 pattern=$3 found
  # xprop -spy prints the title, quoted, and then every change of it as the X server tells
  # it; a pattern's closing $ is the title's end, before the closing quote.
  [[ "$pattern" == *'$' ]] && pattern="${pattern%'$'}\"\$"
  found=$(
    fd_count_matches -E "_NET_WM_NAME.* = \".*$pattern" 1 \
      < <(exec timeout "$seconds" xprop -spy -id "$window" _NET_WM_NAME 2>/dev/null)
    kill "$!" 2>/dev/null || true
  )
  [ "$found" -ge 1 ]
}

fd_await_window() {
  local end=$((SECONDS + $1)) found
  shift
  while [ "$SECONDS" -le "$end" ]; do
    # xdotool ends on an X error when a window goes away while it walks the window tree
    # (Wine opens and closes helper windows as a program starts), so such a search is
    # simply made again.
    found=$(timeout $((end - SECONDS + 1)) xdotool search --sync "$@" 2>/dev/null | head -n 1) ||
      true
    if [ -n "$found" ]; then
      printf '%s\n' "$found"
      return 0
    fi
    sleep 0.1
  done
  return 1
}
