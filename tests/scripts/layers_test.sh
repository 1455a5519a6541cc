#!/usr/bin/env bash
# The layer rules of scripts/layers, on a small tree of sources made here and on a scratch
# copy of the repository's own src/: a tree whose includes keep the rules passes, and each
# planted include that breaks one fails it with the file and line. Usage: layers_test.sh
# PATH-TO-scripts/layers (the sources copied are those of the repository it lies in).
set -euo pipefail
layers=$1
root=$(cd "$(dirname "$layers")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# expect_refused TREE FILE INCLUDE: the rules refuse TREE, naming FILE's line 2 and INCLUDE
# as spelled there.
expect_refused() {
  local rc=0 out
  out=$("$layers" "$1" 2>&1) || rc=$?
  local line found=false
  while IFS= read -r line; do
    [[ $line == "$2:2: includes $3: "* ]] && found=true
  done <<<"$out"
  if [ "$rc" -ne 1 ] || ! "$found"; then
    fail "$3 in $2 was not refused with its file and line (exit $rc): $out"
  fi
}

expect_kept() {
  local out
  out=$("$layers" "$1" 2>&1) || fail "$2 was refused: $out"
}

# A tree with a file in every layer, a new folder no rule names among them, each including
# what it may.
make_tree() {
  rm -rf "$work/tree"
  local d
  for d in game bot net console app front replay tools platform platform/sdl \
    platform/headless platform/web; do
    mkdir -p "$work/tree/src/$d"
  done
  local t=$work/tree/src
  printf '#include "game/match.h"\n#include "console/console.h"\n#include <string>\n' >"$t/game/a.cpp"
  printf '#include "bot/sight.h"\n#include "console/font8x8.h"\n#include "platform/platform.h"\n' >"$t/bot/a.cpp"
  printf '#include "net/packet.h"\n#include "platform/platform.h"\n#include "platform/players.h"\n' >"$t/net/a.h"
  printf '#include "console/screen.h"\n#include "platform/platform.h"\n' >"$t/console/a.cpp"
  printf '#include "app/options.h"\n#include "game/match.h"\n#include "platform/sdl/sdl_platform.h"\n' >"$t/app/a.cpp"
  printf '#include "front/menu.h"\n#include "console/console.h"\n' >"$t/front/a.cpp"
  printf '#include "replay/replay_file.h"\n#include <nlohmann/json.hpp>\n' >"$t/replay/a.cpp"
  printf '#include "replay/replay_file.h"\n' >"$t/replay/b.hpp"
  printf '#include "tools/tool.h"\n' >"$t/tools/a.cpp"
  printf '#include "platform/platform.h"\n#include <vector>\n' >"$t/platform/a.cpp"
  printf '#include "platform/sdl/sdl_platform.h"\n#include <SDL.h>\n' >"$t/platform/sdl/a.cpp"
  printf '#include "platform/headless/headless_platform.h"\n' >"$t/platform/headless/a.cpp"
  printf '#include "platform/web/web_platform.h"\n#include <emscripten.h>\n' >"$t/platform/web/a.cpp"
}

make_tree
expect_kept "$work/tree" "a tree that keeps the rules"

# file | planted include, as spelled (it becomes the file's line 2) | whether it is refused
cases=(
  'src/game/a.cpp|"platform/players.h"|refused'
  'src/game/a.cpp|"net/packet.h"|refused'
  'src/game/a.cpp|"../platform/platform.h"|refused'
  'src/game/a.cpp|<platform/players.h>|refused'
  'src/bot/a.cpp|"game/match_state.h"|refused'
  'src/bot/a.cpp|"platform/players.h"|kept'
  'src/net/a.h|"game/player_keys.h"|refused'
  'src/net/a.h|"platform/headless/key_script.h"|refused'
  'src/net/a.h|"platform/poll_pacer.h"|kept'
  'src/console/a.cpp|"game/match.h"|refused'
  'src/console/a.cpp|"bot/brain.h"|refused'
  'src/console/a.cpp|"app/options.h"|refused'
  'src/console/a.cpp|"net/packet.h"|refused'
  'src/console/a.cpp|"replay/replay_file.h"|refused'
  'src/console/a.cpp|"front/menu.h"|refused'
  'src/platform/a.cpp|"game/match.h"|refused'
  'src/platform/a.cpp|<game/match.h>|refused'
  'src/platform/headless/a.cpp|"game/terms.h"|refused'
  'src/platform/web/a.cpp|"game/match_state.h"|refused'
  'src/platform/sdl/a.cpp|"game/match.h"|refused'
  'src/replay/a.cpp|"game/match_state.h"|refused'
  'src/replay/b.hpp|"game/match.h"|refused'
  'src/front/a.cpp|"game/match.h"|refused'
  'src/tools/a.cpp|"game/match.h"|refused'
  'src/app/a.cpp|"game/terms.h"|kept'
  'src/game/a.cpp|"game/terms.h"|kept'
  'src/app/a.cpp|<SDL.h>|refused'
  'src/platform/a.cpp|<SDL2/SDL.h>|refused'
  'src/front/a.cpp|"SDL_keycode.h"|refused'
  'src/platform/sdl/a.cpp|<SDL2/SDL_audio.h>|kept'
  'src/replay/a.cpp|<zlib.h>|kept'
)
for c in "${cases[@]}"; do
  IFS='|' read -r file include expect <<<"$c"
  make_tree
  sed -i "1a #include $include" "$work/tree/$file"
  if [ "$expect" = refused ]; then
    expect_refused "$work/tree" "$file" "$include"
  else
    expect_kept "$work/tree" "$include in $file"
  fi
done

# The repository's own sources keep the rules, and a game include planted in any folder of
# them, one folder at a time, is refused outside src/app/ and src/game/: a folder added
# tomorrow is checked as well as those of today.
mkdir -p "$work/copy"
cp -r "$root/src" "$work/copy/src"
expect_kept "$work/copy" "the repository's own src/"
mapfile -t folders < <(cd "$work/copy" && find src -type d | LC_ALL=C sort)
planted=0
for folder in "${folders[@]}"; do
  file=$(cd "$work/copy" && find "$folder" -maxdepth 1 -type f \( -name '*.cpp' -o -name '*.h' \) |
    LC_ALL=C sort | head -1)
  [ -n "$file" ] || continue
  cp "$work/copy/$file" "$work/original"
  sed -i '1a #include "game/match.h"' "$work/copy/$file"
  case "$folder/" in
    src/app/* | src/game/*) expect_kept "$work/copy" "the game's header in $file" ;;
    *) expect_refused "$work/copy" "$file" '"game/match.h"' ;;
  esac
  cp "$work/original" "$work/copy/$file"
  planted=$((planted + 1))
done
# Without a folder to plant into, the loop above would have proved nothing.
[ "$planted" -gt 0 ] || fail "no folder of src/ had a source to plant into"

[ "$failures" -eq 0 ] && echo "layers_test: all cases passed"
exit $((failures > 0))
