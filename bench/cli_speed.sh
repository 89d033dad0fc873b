#!/usr/bin/env bash
# Whole-process figures of voskedit-cli on large vosk.cfg files against their floors: now the
# part of save_costs.sh that needs no Wine prefixes and no window (set, undo, settings, get,
# player and the peak memory of set and undo, each paired with its floor).
#   bench/cli_speed.sh [RUNS] [SIZES_MB...]   (default 7 runs; 1 16 64)
set -euo pipefail
BENCH_PREFIXES="${BENCH_PREFIXES-}" BENCH_WINDOW="${BENCH_WINDOW:-0}" \
  exec "$(dirname "$0")/save_costs.sh" "$@"
