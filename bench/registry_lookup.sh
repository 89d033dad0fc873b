#!/usr/bin/env bash
# The game's registry lookup against grep -F of the key line, both as whole processes, taken in
# turn in the same run so that a drift of the machine's speed hits both alike:
#   1. the lookup alone (bench_registry_lookup) in a 3 MB system.reg      goal: at most 3x
#   2. `voskedit-cli where` in a 30 MB system.reg, the key near its end   goal: at most 1.5x
#   bench/registry_lookup.sh [RUNS]   (default 50; builds Release in build-bench, or $BENCH_BUILD)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
runs="${1:-50}"
build="${BENCH_BUILD:-$root/build-bench}"
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DVOSK_BUILD_GUI=OFF \
    -DVOSK_BUILD_TESTS=OFF >/dev/null
fi
cmake --build "$build" --target bench_registry_lookup voskedit-cli -j4 >/dev/null
bench="$build/bench/bench_registry_lookup"
cli="$build/cli/voskedit-cli"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
key='[Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\App Paths\\vosk.exe]'

# A Wine prefix whose drive C: holds the game folder the registry names.
make_prefix() {  # DIR MEGABYTES
  "$bench" generate "$1" "$2" >/dev/null
  mkdir -p "$1/drive_c/Games/Iron Marsh" "$1/dosdevices"
  ln -s ../drive_c "$1/dosdevices/c:"
  grep -qF -- "$key" "$1/system.reg"
}

# Runs both commands RUNS times in turn and prints their times per run and the ratio.
compare() {  # LABEL GOAL -- OURS... -- grep ARGS...
  local label="$1" goal="$2"
  shift 3
  local ours=() theirs=()
  while [ "$1" != "--" ]; do
    ours+=("$1")
    shift
  done
  shift
  theirs=("$@")
  "${ours[@]}" >/dev/null  # warm the page cache and check that it works
  "${theirs[@]}" >/dev/null
  local a=0 b=0 t0 t1 t2
  for ((i = 0; i < runs; i++)); do
    t0=${EPOCHREALTIME//[.,]/}  # microseconds
    "${ours[@]}" >/dev/null
    t1=${EPOCHREALTIME//[.,]/}
    "${theirs[@]}" >/dev/null
    t2=${EPOCHREALTIME//[.,]/}
    a=$((a + t1 - t0))
    b=$((b + t2 - t1))
  done
  awk -v l="$label" -v a="$a" -v b="$b" -v n="$runs" -v g="$goal" 'BEGIN {
    printf "%s\n  ours     %8.3f ms per run\n  grep -F  %8.3f ms per run\n", l, a / n / 1e3, b / n / 1e3
    printf "  ratio    %8.2f (goal: at most %s)\n", a / b, g }'
}

make_prefix "$work/small" 3
compare "lookup, 3 MB system.reg" 3 -- "$bench" lookup "$work/small" -- \
  grep -F -- "$key" "$work/small/system.reg"
"$bench" repeat "$work/small" 50

make_prefix "$work/large" 30
compare "voskedit-cli where, 30 MB system.reg" 1.5 -- "$cli" --prefix "$work/large" where -- \
  grep -F -- "$key" "$work/large/system.reg"
