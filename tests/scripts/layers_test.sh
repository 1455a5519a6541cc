#!/usr/bin/env bash
# The layer rules of scripts/layers, on a small tree of sources made here: a tree whose
# includes keep the rules passes, and each planted include that breaks one fails it with
# the file and line. Usage: layers_test.sh PATH-TO-scripts/layers
set -euo pipefail
layers=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# A tree with one file in each layer, each including what it may.
make_tree() {
  rm -rf "$work/src"
  mkdir -p "$work/src/game" "$work/src/bot" "$work/src/net" "$work/src/console"
  printf '#include "game/match.h"\n#include "console/console.h"\n#include <string>\n' >"$work/src/game/a.cpp"
  printf '#include "bot/sight.h"\n#include "console/font8x8.h"\n#include "platform/platform.h"\n' >"$work/src/bot/a.cpp"
  printf '#include "net/packet.h"\n#include "platform/platform.h"\n#include "platform/players.h"\n' >"$work/src/net/a.h"
  printf '#include "console/screen.h"\n#include "platform/platform.h"\n' >"$work/src/console/a.cpp"
}

make_tree
if ! out=$("$layers" "$work" 2>&1); then
  echo "FAIL: a tree that keeps the rules was refused: $out"
  failures=$((failures + 1))
fi

# file, planted include (as the third line of the file), whether the rules refuse it
cases=(
  "src/game/a.cpp|platform/players.h|refused"
  "src/game/a.cpp|net/packet.h|refused"
  "src/game/a.cpp|../platform/platform.h|refused"
  "src/bot/a.cpp|game/match_state.h|refused"
  "src/bot/a.cpp|platform/players.h|kept"
  "src/net/a.h|game/player_keys.h|refused"
  "src/net/a.h|platform/headless/key_script.h|refused"
  "src/net/a.h|platform/poll_pacer.h|kept"
  "src/console/a.cpp|game/match.h|refused"
  "src/console/a.cpp|bot/brain.h|refused"
  "src/console/a.cpp|app/options.h|refused"
  "src/console/a.cpp|net/packet.h|refused"
)
for c in "${cases[@]}"; do
  IFS='|' read -r file include expect <<<"$c"
  make_tree
  # The planted include becomes line 2; the file's own lines follow it.
  sed -i "1a #include \"$include\"" "$work/$file"
  rc=0
  out=$("$layers" "$work" 2>&1) || rc=$?
  if [ "$expect" = refused ]; then
    if [ "$rc" -ne 1 ] || ! grep -q "^$file:2: includes \"$include\"" <<<"$out"; then
      echo "FAIL: $include in $file was not refused with its file and line (exit $rc): $out"
      failures=$((failures + 1))
    fi
  elif [ "$rc" -ne 0 ]; then
    echo "FAIL: $include in $file was refused: $out"
    failures=$((failures + 1))
  fi
done
[ "$failures" -eq 0 ] && echo "layers_test: all cases passed"
exit $((failures > 0))
