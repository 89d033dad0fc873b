#!/usr/bin/env bash
# Runs the tests labelled xwindow on a private X server (Xvfb) under openbox.
#   tests/app/xwindow_test.sh [BUILD_DIR]
# Says so and succeeds where Xvfb or openbox is missing or the server does not start.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}

for tool in Xvfb openbox xdotool xprop xdpyinfo; do
  if ! command -v "$tool" >/dev/null; then
    echo "xwindow tests skipped: $tool is not installed"
    exit 0
  fi
done

pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
}
trap cleanup EXIT

display=
for number in $(seq 90 120); do
  [ -e "/tmp/.X11-unix/X$number" ] || [ -e "/tmp/.X$number-lock" ] && continue
  Xvfb ":$number" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
  pids+=($!)
  for _ in $(seq 50); do
    if DISPLAY=":$number" xdpyinfo >/dev/null 2>&1; then display=":$number"; break; fi
    sleep 0.1
  done
  [ -n "$display" ] && break
  kill "${pids[-1]}" 2>/dev/null || true
done
if [ -z "$display" ]; then
  echo "xwindow tests skipped: Xvfb did not start"
  exit 0
fi
export DISPLAY=$display

openbox >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 50); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
  sleep 0.1
done

echo "== window tests on $DISPLAY under openbox"
VOSK_XWINDOW=1 ctest --test-dir "$build" -L xwindow --output-on-failure
