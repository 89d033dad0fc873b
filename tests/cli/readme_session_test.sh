#!/usr/bin/env bash
# Runs the host session the README shows (the indented block after the line naming this
# script) on three server folders made here, and compares what each command prints with the
# README. "/srv/" in the README stands for a scratch folder; runs of blanks count as one (the
# table's columns are as wide as the folders); "..." ends what is compared of an output.
#   readme_session_test.sh VOSKEDIT_CLI README
set -euo pipefail
program=$1
readme=$2

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export XDG_DATA_HOME="$scratch/data" XDG_STATE_HOME="$scratch/state" HOME="$scratch/home"
unset WINEPREFIX

for server in marsh1 marsh2 marsh3; do
  mkdir -p "$scratch/srv/$server"
  printf '%s\r\n' \
    'time_limit       = 30' 'koth_limit       = 10' 'max_kills        = 100' \
    'startdelay       = 5' 'timeout          = 10' 'mp_numteams      = 2' \
    'maxplayers       = 16' 'mp_gametype      = 2' 'replay           = 2' \
    'crosshairs_color = 2' 'mp_NoWeaponRecoil= 0' 'mp_NoScopeDrift  = 1' \
    'mp_NoCharAbilities = 0' 'destroybuild     = 1' "game_name        = \"$server\"" \
    'game_password    = ""' 'blue_password    = ""' 'red_password     = ""' \
    'yellow_password  = ""' 'violet_password  = ""' 'login_password   = "admin"' \
    'squad_password   = ""' >"$scratch/srv/$server/vosk.cfg"
done

# The session: from the marker line to the end of the indented block.
session=$(awk '/readme_session_test.sh/ {on = 1; next}
               on && /^    / {print substr($0, 5); seen = 1; next}
               on && seen && !/^$/ {exit}
               on && seen && /^$/ {print ""}' "$readme")
[ -n "$session" ] || fail "no session in $readme"

squeeze() { sed -e 's/  */ /g' -e 's/ *$//'; }

check() {
  local command=$1 expected=$2
  [ -z "$command" ] && return
  local words
  read -ra words <<<"${command//\/srv\//$scratch/srv/}"
  [ "${words[0]}" = voskedit-cli ] || fail "not a voskedit-cli command: $command"
  local actual
  actual=$("$program" "${words[@]:1}" 2>&1) || true
  expected=$(printf '%s' "$expected" | sed "s|/srv/|$scratch/srv/|g")
  if grep -qx '\.\.\.' <<<"$expected"; then
    expected=$(sed '/^\.\.\.$/,$d' <<<"$expected")
    actual=$(head -n "$(wc -l <<<"$expected")" <<<"$actual")
  fi
  [ "$(squeeze <<<"$actual")" = "$(squeeze <<<"$expected")" ] ||
    fail "'$command' printed:
$actual
the README shows:
$expected"
}

command=
expected=
while IFS= read -r line; do
  if [[ $line == '$ '* ]]; then
    check "$command" "$expected"
    command=${line#\$ }
    expected=
  else
    expected+="$line"$'\n'
  fi
done <<<"$session"
check "$command" "$expected"
echo "ok: the README's session"
