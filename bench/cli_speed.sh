#!/usr/bin/env bash
# Whole-process figures of voskedit-cli on large vosk.cfg files, each command paired with the
# floor it is measured against, the two run in turn in one run (A B A B ...), medians quoted:
#   set time_limit=45       vs  dd ... conv=fsync of the same file   (goal <= 4x at 16 and 64 MB)
#   settings, get           vs  grep -F over the same file           (goal <= 2x)
#   set, peak memory        vs  the file's size                      (goal <= 2.5x at 16 and 64 MB)
#   player 2 --name X       vs  dd conv=notrunc,fsync of 15 bytes    (goal <= 3x, 16 MB vosk.cfg)
#   bench/cli_speed.sh [RUNS] [SIZES_MB...]   (default 7 runs; 1 16 64)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
runs="${1:-7}"
shift || true
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(1 16 64)
build="${BENCH_BUILD:-$root/build-bench}"
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DVOSK_BUILD_GUI=OFF \
    -DVOSK_BUILD_TESTS=OFF >/dev/null
fi
cmake --build "$build" --target voskedit-cli -j"$(nproc)" >/dev/null
cli="$build/cli/voskedit-cli"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export XDG_STATE_HOME="$work/state"

# A vosk.cfg of about SIZE MB: comment and other lines, the 22 setting lines in the middle.
generate() {
  local size_mb=$1 file=$2
  awk -v bytes=$((size_mb * 1024 * 1024)) 'BEGIN {
    line = "// a comment line of the kind a server host leaves behind, padded out to length\r\n"
    half = int(bytes / 2 / length(line))
    for (i = 0; i < half; i++) printf "%s", line
    printf "game_name        = \"Bench\"\r\ngame_password    = \"\"\r\nblue_password    = \"\"\r\n"
    printf "red_password     = \"\"\r\nyellow_password  = \"\"\r\nviolet_password  = \"\"\r\n"
    printf "time_limit       = 30\r\nkoth_limit       = 10\r\nmax_kills        = 100\r\n"
    printf "startdelay       = 0\r\ntimeout          = 5\r\nmp_numteams      = 2\r\n"
    printf "maxplayers       = 16\r\nmp_gametype      = 2\r\nreplay           = 1\r\n"
    printf "mp_NoWeaponRecoil= 0\r\nmp_NoScopeDrift  = 0\r\nmp_NoCharAbilities = 0\r\n"
    printf "destroybuild     = 1\r\ncrosshairs_color = 2\r\nlogin_password   = \"a\"\r\n"
    printf "squad_password   = \"b\"\r\n"
    # Other keys, padded to the length of the comment lines so the file has the size asked for.
    for (i = 0; i < half; i++) printf "%-78s\r\n", sprintf("other_key_%d      = %d", i % 1000, i)
  }' >"$file"
}

now() { date +%s%N; }
# Median of A/B over RUNS pairs; prints "A_ms B_ms ratio".
pair() {
  local a=$1 b=$2 i s ta tb
  local -a ratios=() as=() bs=()
  eval "$a" >/dev/null 2>&1; eval "$b" >/dev/null 2>&1   # warm-up
  for ((i = 0; i < runs; i++)); do
    s=$(now); eval "$a" >/dev/null 2>&1; ta=$(($(now) - s))
    s=$(now); eval "$b" >/dev/null 2>&1; tb=$(($(now) - s))
    as+=("$ta"); bs+=("$tb"); ratios+=("$(awk -v x="$ta" -v y="$tb" 'BEGIN{printf "%.4f", x/y}')")
  done
  local ma mb mr
  ma=$(printf '%s\n' "${as[@]}" | sort -n | awk '{v[NR]=$1} END{print v[int((NR+1)/2)]}')
  mb=$(printf '%s\n' "${bs[@]}" | sort -n | awk '{v[NR]=$1} END{print v[int((NR+1)/2)]}')
  mr=$(printf '%s\n' "${ratios[@]}" | sort -n | awk '{v[NR]=$1} END{print v[int((NR+1)/2)]}')
  awk -v a="$ma" -v b="$mb" -v r="$mr" 'BEGIN{printf "%9.2f ms %9.2f ms %7.2fx", a/1e6, b/1e6, r}'
}

printf '%-34s %12s %12s %8s\n' "command (vosk.cfg size)" "voskedit" "floor" "ratio"
for size in "${sizes[@]}"; do
  game="$work/game$size"
  mkdir -p "$game"
  generate "$size" "$game/vosk.cfg"
  bytes=$(stat -c %s "$game/vosk.cfg")
  # Each run changes the value, so each one writes (and keeps the earlier file in history).
  n=0
  set_cmd="n=\$((n + 1)); '$cli' --game-folder '$game' set time_limit=\$((40 + n % 2))"
  dd_cmd="dd if='$game/vosk.cfg' of='$work/copy' bs=1M conv=fsync status=none"
  printf '%-34s %s\n' "set time_limit=45 ($size MB)" "$(pair "$set_cmd" "$dd_cmd")"
  "$cli" --game-folder "$game" history --purge --yes >/dev/null
  printf '%-34s %s\n' "settings ($size MB)" \
    "$(pair "'$cli' --game-folder '$game' settings" "grep -F time_limit '$game/vosk.cfg'")"
  printf '%-34s %s\n' "get time_limit ($size MB)" \
    "$(pair "'$cli' --game-folder '$game' get time_limit" "grep -F time_limit '$game/vosk.cfg'")"
  peak_kb=$(/usr/bin/time -f %M "$cli" --game-folder "$game" set time_limit=46 2>&1 >/dev/null | tail -1)
  "$cli" --game-folder "$game" history --purge --yes >/dev/null
  awk -v p="$peak_kb" -v b="$bytes" -v s="$size" \
    'BEGIN{printf "%-34s %9.1f MB %9.1f MB %7.2fx\n", "set, peak memory (" s " MB)", p/1024, b/1048576, p*1024/b}'
  if [ "$size" = 16 ]; then
    head -c 10332 /dev/zero >"$game/voskplyr.sav"
    player_cmd="'$cli' --game-folder '$game' player 2 --name X"
    patch_cmd="printf 'X%.0s' 1 | dd of='$game/voskplyr.sav' bs=15 seek=1 conv=notrunc,fsync status=none"
    printf '%-34s %s\n' "player 2 --name X ($size MB cfg)" "$(pair "$player_cmd" "$patch_cmd")"
  fi
  rm -rf "$game"
done
