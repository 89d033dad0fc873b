#!/usr/bin/env bash
# Times the editor's lookup of the game key in a 3 MB system.reg against grep -F of the key
# line, both as whole processes, in the same run.
#   bench/registry_lookup.sh [RUNS]      (default 200; builds a Release bench in build-bench)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
runs="${1:-200}"
build="${BENCH_BUILD:-$root/build-bench}"
if [ ! -x "$build/bench/bench_registry_lookup" ]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DVOSK_BUILD_GUI=OFF \
    -DVOSK_BUILD_TESTS=OFF >/dev/null
fi
cmake --build "$build" --target bench_registry_lookup -j2 >/dev/null
bench="$build/bench/bench_registry_lookup"

prefix="$(mktemp -d)"
trap 'rm -rf "$prefix"' EXIT
"$bench" generate "$prefix" 3
key='[Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\App Paths\\vosk.exe]'
"$bench" lookup "$prefix" >/dev/null
grep -qF -- "$key" "$prefix/system.reg"

now() { date +%s%N; }
start=$(now)
for ((i = 0; i < runs; i++)); do "$bench" lookup "$prefix" >/dev/null; done
ours=$(($(now) - start))
start=$(now)
for ((i = 0; i < runs; i++)); do grep -F -- "$key" "$prefix/system.reg" >/dev/null; done
grep_time=$(($(now) - start))

awk -v o="$ours" -v g="$grep_time" -v n="$runs" 'BEGIN {
  printf "lookup   %8.3f ms per run\ngrep -F  %8.3f ms per run\nratio    %8.2f (goal: at most 3)\n",
         o / n / 1e6, g / n / 1e6, o / g }'
"$bench" repeat "$prefix" 50
