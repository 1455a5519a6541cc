# shellcheck shell=bash
# A screen with no window manager for the scripts that run the real window: starts Xvfb on
# a free display number, waits until it serves, points DISPLAY at it and stops it on exit.
# Source it after scripts/lib/common.sh, then:
#   fd_xvfb_start FOLDER [WxHxDEPTH]   the display's number and Xvfb's log go into FOLDER;
#                                      the screen is 1920x1080x24 unless given
# It exports DISPLAY and unsets WAYLAND_DISPLAY and SDL_VIDEODRIVER, so SDL opens its
# window on that screen. It returns 1, with Xvfb's log on standard error, if the server
# does not start within 60 s.
#   fd_await_shot NAME SECONDS CHECK [ARGS...]   waits for a picture (see below)

fd_xvfb_pid=""
fd_xvfb_start() {
  local folder=$1 screen=${2:-1920x1080x24}
  # Xvfb picks the first free display number itself and writes it to descriptor 3 once it
  # accepts clients. Without -noreset it would reset itself whenever its last client went
  # (one program of a test ending before the next starts), refusing connections meanwhile.
  Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -noreset 3>"$folder/xvfb.display" \
    2>"$folder/xvfb.log" &
  fd_xvfb_pid=$!
  if ! fd_await_line "$folder/xvfb.display" 60 '.'; then
    echo "Xvfb did not start:" >&2
    sed 's/^/  Xvfb: /' "$folder/xvfb.log" >&2
    return 1
  fi
  DISPLAY=":$(head -1 "$folder/xvfb.display")"
  export DISPLAY
  unset WAYLAND_DISPLAY SDL_VIDEODRIVER
}

# Stops the server this script started, and waits for it so that its display is free.
fd_xvfb_stop() {
  if [ -n "$fd_xvfb_pid" ]; then fd_stop "$fd_xvfb_pid"; fi
  fd_xvfb_pid=""
}
fd_on_exit fd_xvfb_stop

# fd_await_shot NAME SECONDS CHECK [ARGS...]: takes the screenshot NAME with the sourcing
# script's own `shot NAME` until `CHECK ARGS... NAME` succeeds, for up to SECONDS; returns 1
# if it never does. The last screenshot stays for the checks that follow, which then say
# what is wrong with it. So a step waits for what it checks, and a busy machine only makes
# it slower.
fd_await_shot() {
  local name=$1 end=$((SECONDS + $2))
  shift 2
  while :; do
    shot "$name"
    "$@" "$name" && return 0
    # The next screenshot follows at once: taking it is the pause between looks.
    [ "$SECONDS" -lt "$end" ] || return 1
  done
}
