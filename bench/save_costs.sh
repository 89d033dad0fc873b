#!/usr/bin/env bash
# What each command costs as a whole process, against the floor of the same work on the same
# bytes, the two taken in turn (A B A B ...) and the median of the pairs' ratios quoted:
#   set time_limit=NN (history on)   vs  dd bs=1M conv=fsync of the file        goal <= 1.5x
#   the window's Save (load + Save)  vs  the same                              goal <= 1.5x (16 MB)
#   the window's Save alone          vs  the same (the Save timed by the program from the click)
#   the same, history off            vs  the same                              reported
#   the same, history on another fs  vs  the same (the copy path)              reported
#   undo vosk.cfg --yes              vs  the same                              goal <= 1.5x
#   get, remembered prefix among N   vs  get --prefix THAT_PREFIX              goal <= 1.2x at 500
#   installs over the most prefixes  vs  grep -l -F of the game's key          goal <= 1.0x
#   settings, get                    vs  grep -F KEY FILE | cat                goal <= 1.0x
#   player 2 --name X                vs  dd conv=notrunc,fsync of its span     goal <= 1.5x
#   peak memory of set and undo      vs  the file's size                       goal <= 1.1x, 1.2x
#   the window's start, remembered prefix among N  vs  a bare Qt program       goal <= 1.15x
# Every timed save changes the file: vosk.cfg is put back from a pristine copy before each one
# (outside the timed part, synced so that no earlier dirty page is flushed on our time) and the
# values alternate. Floors print to a pipe: GNU grep stops at its first match when its output is
# /dev/null.
#
#   bench/save_costs.sh [RUNS] [SIZES_MB...]      (default 7 runs; 1 16 64)
# Environment: BENCH_BUILD (default build-bench), BENCH_TMP (where the work folder goes; its
# filesystem is the one measured), BENCH_WINDOW_BUILD (the window's build, default build-rel),
# BENCH_PREFIXES (default "50 200 500"; empty: none), BENCH_WINDOW=0 to leave
# out the window, BENCH_HISTORY_OFF (the command line's option that saves without history, when
# it has one under another name than --no-history).
set -euo pipefail
shopt -s inherit_errexit
root="$(cd "$(dirname "$0")/.." && pwd)"
runs="${1:-7}"
shift || true
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(1 16 64)
read -r -a prefix_counts <<<"${BENCH_PREFIXES-50 200 500}"
build="${BENCH_BUILD:-$root/build-bench}"
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DVOSK_BUILD_GUI=OFF \
    -DVOSK_BUILD_TESTS=OFF >/dev/null
fi
cmake --build "$build" --target voskedit-cli bench_registry_lookup bench_window_save \
  make-demo-install -j4 >/dev/null
cli="$build/cli/voskedit-cli"
window_save="$build/bench/bench_window_save"
registry_tool="$build/bench/bench_registry_lookup"
. "$root/bench/prefixes.sh"

work="$(mktemp -d -p "${BENCH_TMP:-${TMPDIR:-/tmp}}" save_costs.XXXXXX)"
other_state=""
cleanup() {
  rm -rf "$work"
  if [ -n "$other_state" ]; then rm -rf "$other_state"; fi
}
trap cleanup EXIT
# Nothing of the user's is read or written: a home of our own, no WINEPREFIX.
unset WINEPREFIX XDG_CONFIG_HOME XDG_DATA_HOME
export HOME="$work/home"
export XDG_STATE_HOME="$work/state"
mkdir -p "$HOME" "$XDG_STATE_HOME"
key='[Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\App Paths\\vosk.exe]'

# A vosk.cfg of about SIZE MB: comment and other lines, the 22 setting lines in the middle.
generate() {  # SIZE_MB FILE
  awk -v bytes=$(($1 * 1024 * 1024)) 'BEGIN {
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
  }' >"$2"
}

now() { date +%s%N; }
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Runs RUN_A and RUN_B in turn, RUNS times each after one warm-up, each after its PREP (not
# timed); CHECK_A (not timed) after each RUN_A proves that it did the work. Sets pair_result to
# "A_ms B_ms ratio", the medians. With reported_a set, A's time is the last line RUN_A added
# to $work/reported (nanoseconds, timed by the program itself) instead of its whole run.
reported_a=""
pair() {  # PREP_A RUN_A CHECK_A PREP_B RUN_B
  local prep_a=$1 run_a=$2 check_a=$3 prep_b=$4 run_b=$5 i s ta tb
  local -a as=() bs=() ratios=()
  "$prep_a"; "$run_a"; "$check_a"; "$prep_b"; "$run_b"
  for ((i = 0; i < runs; i++)); do
    "$prep_a"
    s=$(now); "$run_a"; ta=$(($(now) - s))
    if [ -n "$reported_a" ]; then ta=$(tail -n 1 "$work/reported"); fi
    "$check_a"
    "$prep_b"
    s=$(now); "$run_b"; tb=$(($(now) - s))
    as+=("$ta"); bs+=("$tb")
    ratios+=("$(awk -v x="$ta" -v y="$tb" 'BEGIN { printf "%.4f", x / y }')")
  done
  pair_result="$(printf '%s\n' "${as[@]}" | median) $(printf '%s\n' "${bs[@]}" | median) \
$(printf '%s\n' "${ratios[@]}" | median)"
}

row() {  # OPERATION SIZE GOAL  (after pair)
  local a b r
  read -r a b r <<<"$pair_result"
  awk -v op="$1" -v size="$2" -v goal="$3" -v a="$a" -v b="$b" -v r="$r" \
    'BEGIN { printf "%-40s %-12s %10.2f ms %10.2f ms %7.2fx  %s\n", op, size, a / 1e6, b / 1e6, r, goal }'
}

memory_row() {  # OPERATION SIZE GOAL PEAK_KB BYTES
  awk -v op="$1" -v size="$2" -v goal="$3" -v p="$4" -v b="$5" \
    'BEGIN { printf "%-40s %-12s %10.1f MB %10.1f MB %7.2fx  %s\n", op, size, p / 1024, b / 1048576, p * 1024 / b, goal }'
}

# The peak resident memory of a command in kB (its output is dropped).
peak_kb() {
  /usr/bin/time -v -o "$work/time" "$@" >/dev/null 2>&1
  awk -F': *' '/Maximum resident set size/ { print $2 }' "$work/time"
}

# The filesystem a path lies on, by name ("ext4", "tmpfs", "btrfs").
fs_type() { df --output=fstype "$1" | tail -n 1; }

fail() { echo "save_costs.sh: $*" >&2; exit 1; }

# --- The operations and their floors. They work on these: -------------------------------------
game=""       # the game folder
cfg=""        # its vosk.cfg
pristine=""   # vosk.cfg as generated
value=40      # the time limit the last set wrote
state=""      # the state folder of the current row
cli_extra=()  # options before the command

put_back() { rm -f "$cfg"; cp "$pristine" "$cfg"; sync "$cfg"; }
run_set() {
  value=$((value == 40 ? 41 : 40))
  XDG_STATE_HOME="$state" "$cli" "${cli_extra[@]}" --game-folder "$game" set \
    "time_limit=$value" >/dev/null || fail "set failed"
}
check_set() {
  grep -q -F "time_limit       = $value" "$cfg" || fail "set time_limit=$value did not write"
}
run_window_save() {
  value=$((value == 40 ? 41 : 40))
  XDG_STATE_HOME="$state" "$window_save" "$game" "$value" "$work/reported" ||
    fail "the window's Save failed"
}
prep_dd() { rm -f "$work/copy"; }
run_dd() { dd if="$cfg" of="$work/copy" bs=1M conv=fsync status=none; }

save_then_sync() { put_back; run_set; check_set; sync "$cfg"; }
settle() { sync; sleep 2; }
run_undo() {
  XDG_STATE_HOME="$state" "$cli" --game-folder "$game" undo vosk.cfg --yes >/dev/null ||
    fail "undo failed"
}
check_undo() { cmp -s "$cfg" "$pristine" || fail "undo did not put the earlier vosk.cfg back"; }

nothing() { :; }
run_settings() { "$cli" --game-folder "$game" settings | cat >/dev/null; }
run_get() { "$cli" --game-folder "$game" get time_limit | cat >/dev/null; }
run_grep() { grep -F time_limit "$cfg" | cat >/dev/null; }

# The player's name: the span is its field, as the profile's layout has it.
profile_header="$root/players/profile_file.h"
name_width=$(sed -n 's/.*kNameWidth = \([0-9]*\);.*/\1/p' "$profile_header")
slot_stride=$(sed -n 's/.*kSlotStride = \([0-9]*\);.*/\1/p' "$profile_header")
slot_zero=$(sed -n 's/.*return \([0-9]*\) + kSlotStride \* (slot - 1);.*/\1/p' "$profile_header")
[ -n "$name_width" ] && [ -n "$slot_stride" ] && [ -n "$slot_zero" ] ||
  fail "cannot read the name field's place from $profile_header"
name_offset=$((slot_zero + slot_stride))  # slot 2
name="X"
run_player() {
  # No subshell for the toggle: its fork would be timed with the command, and dd has none.
  if [ "$name" = X ]; then name=Y; else name=X; fi
  XDG_STATE_HOME="$state" "$cli" --game-folder "$game" player 2 --name "$name" >/dev/null ||
    fail "player failed"
}
check_player() {
  [ "$(dd if="$game/voskplyr.sav" bs=1 skip="$name_offset" count=1 status=none)" = "$name" ] ||
    fail "player 2 --name $name did not write"
}
run_patch() {
  dd if="$work/name_field" of="$work/patched.sav" bs="$name_width" count=1 seek="$name_offset" \
    oflag=seek_bytes conv=notrunc,fsync status=none
}

# --- The run. ----------------------------------------------------------------------------------
"$build/tests/make-demo-install" "$work/demo" >/dev/null
demo_game="$work/demo/drive_c/Games/Iron Marsh"
printf 'X%.0s' 1 >"$work/name_field"
head -c $((name_width - 1)) /dev/zero >>"$work/name_field"

# History off: the command line's own way, if it has one.
history_off="${BENCH_HISTORY_OFF:-}"
if [ -z "$history_off" ] && "$cli" --help 2>&1 | grep -q -e '--no-history'; then
  history_off=--no-history
fi
# The copy path: a state folder on another filesystem than the game folder's.
work_fs=$(fs_type "$work")
if [ -d /dev/shm ] && [ -w /dev/shm ] && [ "$(fs_type /dev/shm)" != "$work_fs" ]; then
  other_state="$(mktemp -d -p /dev/shm save_costs_state.XXXXXX)"
fi

echo "voskedit-cli: $cli ($(git -C "$root" rev-parse --short HEAD 2>/dev/null || echo '?'))"
echo "work folder: $work ($work_fs); state folder: $XDG_STATE_HOME ($(fs_type "$XDG_STATE_HOME"))"
[ -n "$other_state" ] && echo "other state folder: $other_state ($(fs_type "$other_state"))"
[ -n "$history_off" ] ||
  echo "set, history off: skipped (voskedit-cli has no option for it; BENCH_HISTORY_OFF names one)"
echo "medians of $runs interleaved pairs"
printf '%-40s %-12s %13s %13s %8s  %s\n' "operation" "size" "voskedit" "floor" "ratio" "goal"

for size in "${sizes[@]}"; do
  game="$work/game$size"
  cfg="$game/vosk.cfg"
  pristine="$work/pristine$size.cfg"
  mkdir -p "$game"
  generate "$size" "$pristine"
  cp "$demo_game/voskplyr.sav" "$game/voskplyr.sav"
  cp "$demo_game/voskplyr.sav" "$work/patched.sav"
  put_back
  bytes=$(stat -c %s "$cfg")
  label="$size MB"

  state="$XDG_STATE_HOME"
  cli_extra=()
  pair put_back run_set check_set prep_dd run_dd
  row "set time_limit=NN, history on" "$label" "<= 1.5x (16, 64 MB)"
  pair put_back run_window_save check_set prep_dd run_dd
  row "the window's Save (load + Save)" "$label" "<= 1.5x (16 MB)"
  # The Save alone, from the click on: the load is the window's start, not part of a Save.
  reported_a=1
  pair put_back run_window_save check_set prep_dd run_dd
  reported_a=""
  row "the window's Save alone (its own time)" "$label" "<= 1.5x (16 MB)"
  if [ -n "$other_state" ]; then
    state="$other_state"
    pair put_back run_set check_set prep_dd run_dd
    row "set, history on $(fs_type "$state")" "$label" "reported (copy)"
    XDG_STATE_HOME="$state" "$cli" --game-folder "$game" history --purge --yes >/dev/null
    state="$XDG_STATE_HOME"
  fi
  if [ -n "$history_off" ]; then
    read -r -a cli_extra <<<"$history_off"
    pair put_back run_set check_set prep_dd run_dd
    row "set, history off ($history_off)" "$label" "reported"
    cli_extra=()
  fi

  put_back
  peak=$(peak_kb "$cli" --game-folder "$game" set time_limit=46)
  grep -q -F "time_limit       = 46" "$cfg" || fail "set time_limit=46 did not write"
  memory_row "set, peak memory / file" "$label" "<= 1.1x" "$peak" "$bytes"

  "$cli" --game-folder "$game" history --purge --yes >/dev/null
  pair save_then_sync run_undo check_undo prep_dd run_dd
  row "undo vosk.cfg --yes" "$label" "<= 1.5x"
  save_then_sync
  peak=$(peak_kb "$cli" --game-folder "$game" undo vosk.cfg --yes)
  check_undo
  memory_row "undo, peak memory / file" "$label" "<= 1.2x (64 MB)" "$peak" "$bytes"
  "$cli" --game-folder "$game" history --purge --yes >/dev/null

  put_back
  pair nothing run_settings nothing nothing run_grep
  row "settings" "$label" "<= 1.0x grep"
  pair nothing run_get nothing nothing run_grep
  row "get time_limit" "$label" "<= 1.0x grep"

  # A few syncs each, so measured on a disk that has finished the removals (the discard of a
  # purged store's blocks) and the copies before.
  settle
  pair nothing run_player check_player nothing run_patch
  row "player 2 --name X ($name_width-byte span)" "cfg $label" "<= 1.5x"
  "$cli" --game-folder "$game" history --purge --yes >/dev/null
  rm -rf "$game" "$pristine"
done

# --- Many prefixes, one remembered. ------------------------------------------------------------
if [ ${#prefix_counts[@]} -gt 0 ]; then
  make_registries "$registry_tool" "$work/registries"
  prefix_home=""
  prefix=""
  run_get_remembered() { HOME="$prefix_home" "$cli" get time_limit | cat >/dev/null; }
  run_get_prefix() { HOME="$prefix_home" "$cli" --prefix "$prefix" get time_limit | cat >/dev/null; }
  for count in "${prefix_counts[@]}"; do
    prefix_home="$work/home$count"
    prefix=$(make_prefix_home "$work/registries" "$prefix_home" "$count")
    cp "$demo_game/vosk.cfg" "$demo_game/voskplyr.sav" "$prefix/drive_c/Games/Iron Marsh/"
    remember_prefix "$prefix_home" "$prefix"
    found=$(HOME="$prefix_home" "$cli" installs)
    [[ "$found" == *"$prefix"* ]] || fail "installs does not find the game's prefix among $count"
    [ "$(HOME="$prefix_home" "$cli" get time_limit)" = 30 ] ||
      fail "get does not read the game's prefix"
    pair nothing run_get_remembered nothing nothing run_get_prefix
    row "get, remembered among prefixes" "$count" "<= 1.2x (500)"
  done

  # A full scan: installs over the most prefixes against grep -l -F over their registries.
  mapfile -t registries < <(find "$prefix_home" -name system.reg | sort)
  run_installs() { HOME="$prefix_home" "$cli" installs | cat >/dev/null; }
  run_grep_l() { grep -l -F -- "$key" "${registries[@]}" | cat >/dev/null; }
  [ "$(grep -l -F -- "$key" "${registries[@]}")" = "$prefix/system.reg" ] ||
    fail "the game's key is not in its registry alone"
  pair nothing run_installs nothing nothing run_grep_l
  row "installs" "${#registries[@]} prefixes" "<= 1.0x grep -l"
  peak=$(HOME="$prefix_home" peak_kb "$cli" installs)
  awk -v c="${#registries[@]}" -v p="$peak" \
    'BEGIN { printf "%-40s %-12s %10.1f MB\n", "installs, peak memory", c " prefixes", p / 1024 }'
fi

# --- The window. -------------------------------------------------------------------------------
if [ "${BENCH_WINDOW:-1}" = 0 ]; then
  echo "the window's start: left out (BENCH_WINDOW=0)"
elif ! command -v Xvfb >/dev/null || ! command -v xdotool >/dev/null; then
  echo "the window's start: not measured (bench/window_start.sh needs Xvfb and xdotool)"
else
  BENCH_BUILD="${BENCH_WINDOW_BUILD:-$root/build-rel}" \
    "$root/bench/window_start.sh" "$runs" "${prefix_counts[@]}"
fi
