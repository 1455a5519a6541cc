# shellcheck shell=bash
# Shared by the scripts in scripts/: the repository's root, the build folders, clean-up on
# exit, and named stages that show they are alive. Source it after `set -euo pipefail`:
#   . "$(dirname "$0")/lib/common.sh"      (from scripts/; from scripts/test.d/ use ../lib)
# It changes into the repository's root.
#
# Build folders: FD_BUILD names the main build (default build/, relative to the root). The
# special builds sit beside it with a suffix: "$FD_BUILD-play", -web, -bench, -fuzz, -asan.
# fd_build holds the main folder's absolute path and is exported as FD_BUILD, so the scripts
# a script starts use the same folders.

fd_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
cd "$fd_root" || exit 1
fd_build=$(realpath -m "${FD_BUILD:-build}")
export FD_BUILD=$fd_build

# shellcheck source=SCRIPTDIR/await.sh
. "$fd_root/scripts/lib/await.sh"

# The folder of a special build: fd_build_for web gives "$fd_build-web".
fd_build_for() { printf '%s-%s\n' "$fd_build" "$1"; }

# Commands run on exit, the last registered first, whatever ends the script: its end, a
# failure under set -e, Ctrl+C, SIGTERM or SIGHUP. Each is a line of shell (eval'd).
fd_exit_actions=()
fd_on_exit() { fd_exit_actions+=("$1"); }
fd_run_exit_actions() {
  local i
  for ((i = ${#fd_exit_actions[@]} - 1; i >= 0; i--)); do
    eval "${fd_exit_actions[i]}" || true
  done
  fd_exit_actions=()
}
trap fd_run_exit_actions EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

# Ends a process this script started, by its id, and waits until it is gone.
fd_stop() {
  kill "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
}

# fd_heartbeat_start NAME: from now on prints "... still running: NAME (N s)" every
# FD_HEARTBEAT_S seconds (default 20) until fd_heartbeat_stop. One at a time.
fd_heartbeat_pid=""
fd_heartbeat_start() {
  local name=$1 every=${FD_HEARTBEAT_S:-20}
  (
    # The sleep runs in the background so that a TERM ends it with this loop at once.
    trap '[ -n "${nap:-}" ] && kill "$nap" 2>/dev/null; exit 0' TERM
    start=$SECONDS
    while :; do
      sleep "$every" &
      nap=$!
      wait "$nap"
      echo "... still running: $name ($((SECONDS - start)) s)"
    done
  ) &
  fd_heartbeat_pid=$!
}
fd_heartbeat_stop() {
  if [ -n "$fd_heartbeat_pid" ]; then fd_stop "$fd_heartbeat_pid"; fi
  fd_heartbeat_pid=""
}
fd_on_exit fd_heartbeat_stop

# fd_stage NAME COMMAND...: names the stage, runs the command with a heartbeat, and says how
# long it took. A failing command ends the script with the command's exit status. COMMAND
# should be a program or a script, not a shell function: set -e does not act inside a
# function whose status is tested.
fd_stage() {
  local name=$1
  shift
  echo "== $name"
  local start=$SECONDS rc=0
  fd_heartbeat_start "$name"
  "$@" || rc=$?
  fd_heartbeat_stop
  if [ "$rc" -ne 0 ]; then
    echo "== $name: FAILED (exit $rc) after $((SECONDS - start)) s" >&2
    exit "$rc"
  fi
  echo "== $name: done in $((SECONDS - start)) s"
}
