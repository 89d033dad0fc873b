#!/usr/bin/env bash
# The window's start against a bare Qt Widgets program (bench_bare_qt_window), both as whole
# processes under Xvfb, taken in turn: the time from the start of the process to the notice's
# window on screen, and the resident memory at that moment. Prints medians and ratios.
# Without PREFIX_COUNTS the editor is given the demo installation's prefix in $WINEPREFIX; with
# them, for each count, a home of that many generated Wine prefixes (bench/prefixes.sh), one
# holding the demo's vosk.cfg and remembered as the user's choice, and no $WINEPREFIX.
#   bench/window_start.sh [RUNS] [PREFIX_COUNTS...]   (default 15 runs; builds a Release build
#                                                      in build-rel, or in $BENCH_BUILD)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
runs="${1:-15}"
shift || true
counts=("$@")
build="${BENCH_BUILD:-$root/build-rel}"
for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "window_start.sh: $tool is needed" >&2; exit 2; }
done
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$build" --target voskedit bench_bare_qt_window make-demo-install \
  bench_registry_lookup -j4 >/dev/null
editor="$build/app/voskedit"
bare="$build/bench/bench_bare_qt_window"
title='^VOSK Editor v\.3 by kelzo$'

work="$(mktemp -d)"
xvfb_pid=""
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

"$build/tests/make-demo-install" "$work/prefix" >/dev/null
# Xvfb picks a free display and writes its number once it is ready.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb_pid=$!
for ((i = 0; i < 200; i++)); do [ -s "$work/display" ] && break; sleep 0.05; done
[ -s "$work/display" ] || { echo "window_start.sh: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$work/display")"
export QT_QPA_PLATFORM=xcb
unset QT_QPA_PLATFORMTHEME XDG_CONFIG_HOME XDG_DATA_HOME
# The first-start backups go to a state folder of our own.
export XDG_STATE_HOME="$work/state"

# One run of a program: "MICROSECONDS RSS_KB" once its notice is on screen; the program is
# then ended.
measure() {
  local start end pid rss
  start=$(date +%s%N)
  "$@" >/dev/null 2>"$work/stderr" &
  pid=$!
  until xdotool search --onlyvisible --name "$title" >/dev/null 2>&1; do
    if ! kill -0 "$pid" 2>/dev/null; then
      echo "window_start.sh: $1 ended before its notice was shown:" >&2
      cat "$work/stderr" >&2
      exit 1
    fi
    if (($(date +%s%N) - start > 20000000000)); then
      echo "window_start.sh: no notice from $1 within 20 s" >&2
      kill "$pid"
      exit 1
    fi
  done
  end=$(date +%s%N)
  rss=$(awk '/^VmRSS:/ { print $2 }' "/proc/$pid/status")
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  echo "$(((end - start) / 1000)) $rss"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# The editor and the bare program in turn, RUNS times each, in the environment as it is.
compare() {  # LABEL GOAL
  rm -f "$work/editor" "$work/bare"
  # The first runs warm the caches and make the editor's first-start backup.
  measure "$editor" >/dev/null
  measure "$bare" >/dev/null
  for ((i = 0; i < runs; i++)); do
    measure "$editor" >>"$work/editor"
    measure "$bare" >>"$work/bare"
  done
  local editor_us bare_us editor_kb bare_kb
  editor_us=$(cut -d' ' -f1 "$work/editor" | median)
  bare_us=$(cut -d' ' -f1 "$work/bare" | median)
  editor_kb=$(cut -d' ' -f2 "$work/editor" | median)
  bare_kb=$(cut -d' ' -f2 "$work/bare" | median)
  awk -v l="$1" -v g="$2" -v et="$editor_us" -v bt="$bare_us" -v em="$editor_kb" \
    -v bm="$bare_kb" -v n="$runs" 'BEGIN {
    printf "%s: medians of %d runs each, start to the notice on screen\n", l, n
    printf "  voskedit        %8.1f ms   %8d kB resident\n", et / 1000, em
    printf "  bare Qt program %8.1f ms   %8d kB resident\n", bt / 1000, bm
    printf "  ratio           %8.2f      %8.2f      (goal: %s)\n", et / bt, em / bm, g }'
}

if [ ${#counts[@]} -eq 0 ]; then
  WINEPREFIX="$work/prefix" compare "WINEPREFIX, the demo installation" "at most 1.10 each"
  exit 0
fi

. "$root/bench/prefixes.sh"
unset WINEPREFIX
make_registries "$build/bench/bench_registry_lookup" "$work/registries"
demo_game="$work/prefix/drive_c/Games/Iron Marsh"
for count in "${counts[@]}"; do
  home="$work/home$count"
  prefix=$(make_prefix_home "$work/registries" "$home" "$count")
  cp "$demo_game/vosk.cfg" "$demo_game/voskplyr.sav" "$prefix/drive_c/Games/Iron Marsh/"
  remember_prefix "$home" "$prefix"
  HOME="$home" compare "$count prefixes, one remembered" "time at most 1.15"
  rm -rf "$home"
done
