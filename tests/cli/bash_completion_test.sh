#!/bin/bash
# The generated bash completion, called as bash calls it: COMP_WORDS split at the characters
# of COMP_WORDBREAKS ("=" among them), COMP_CWORD, COMP_LINE and COMP_POINT. What COMPREPLY
# holds is what bash puts in place of the word after the last break.
# Usage: bash_completion_test.sh COMPLETION_FILE
set -u
source "$1" || exit 1

failures=0
# expect WANTED WORD...: completes at the last word; WANTED is COMPREPLY joined by spaces.
expect() {
  local wanted=$1
  shift
  COMP_WORDS=("$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMP_LINE="${COMP_WORDS[*]}"
  COMP_POINT=${#COMP_LINE}
  COMPREPLY=()
  _voskedit_cli
  local got="${COMPREPLY[*]}"
  if [[ $got != "$wanted" ]]; then
    echo "FAIL: '$COMP_LINE' gave [$got], wanted [$wanted]"
    failures=$((failures + 1))
  fi
}

COMP_WORDBREAKS=$' \t\n"\'><=;|&(:'
expect 'green' voskedit-cli set crosshairs_color = g
expect 'white black green blue yellow coral pink yeller None' voskedit-cli set crosshairs_color =
expect 'S\ and\ D' voskedit-cli set mp_gametype = S
expect 'Flag\ Ball' voskedit-cli set time_limit = 5 mp_gametype = Fl
expect 'TDM TKOTH' voskedit-cli --game-folder = /srv/game set mp_gametype = T
expect 'crosshairs_color=' voskedit-cli set cross
expect 'time_limit' voskedit-cli get time_l
# Without "=" among the word breaks the word is whole and is completed whole.
COMP_WORDBREAKS=$' \t\n"\'><;|&(:'
expect 'crosshairs_color=green' voskedit-cli set crosshairs_color=g
expect 'mp_gametype=S\ and\ D' voskedit-cli set mp_gametype=S

if ((failures)); then
  echo "$failures failed"
  exit 1
fi
echo "bash completion: all cases passed"
