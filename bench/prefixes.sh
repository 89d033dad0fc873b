# shellcheck shell=bash
# Sourced by save_costs.sh and window_start.sh: a fake home full of Wine prefixes, laid out the
# way the launchers keep them (Bottles, Steam's compatdata, Lutris's ~/Games, PlayOnLinux), one
# of them holding the game, so that discovery has as much to look at as on a busy desktop.
#
#   make_registries TOOL DIR        system.reg files of 1, 3 and 5 MB without the game, and a
#                                   3 MB one with it (TOOL: bench_registry_lookup)
#   make_prefix_home DIR HOME N     N prefixes below HOME (hard links to DIR's files), the game's
#                                   the last searched; prints the game's prefix
#   remember_prefix HOME PREFIX     the choice remembered, in the file and form the program uses

make_registries() {  # TOOL DIR
  local tool=$1 dir=$2 mb
  for mb in 1 3 5; do
    "$tool" generate "$dir/other$mb" "$mb" without-game >/dev/null
  done
  "$tool" generate "$dir/game" 3 >/dev/null
}

# A prefix whose system.reg is a hard link to REGISTRY, with its drive C:.
_make_prefix() {  # PREFIX REGISTRY
  mkdir -p "$1/drive_c/windows" "$1/dosdevices"
  ln -s ../drive_c "$1/dosdevices/c:"
  ln "$2" "$1/system.reg"
}

make_prefix_home() {  # DIR HOME N
  local dir=$1 home=$2 count=$3 i prefix
  local sizes=(1 3 5 3 1)
  for ((i = 1; i < count; i++)); do
    case $((i % 4)) in
      0) prefix="$home/.local/share/bottles/bottles/bottle-$i" ;;
      1) prefix="$home/.steam/steam/steamapps/compatdata/$((200000 + i))/pfx" ;;
      2) prefix="$home/Games/lutris-game-$i" ;;
      3) prefix="$home/.PlayOnLinux/wineprefix/pol-$i" ;;
    esac
    _make_prefix "$prefix" "$dir/other${sizes[i % 5]}/system.reg"
  done
  # PlayOnLinux is searched last and "zz" sorts last in it.
  prefix="$home/.PlayOnLinux/wineprefix/zz-iron-marsh"
  _make_prefix "$prefix" "$dir/game/system.reg"
  mkdir -p "$prefix/drive_c/Games/Iron Marsh"
  echo "$prefix"
}

remember_prefix() {  # HOME PREFIX
  mkdir -p "$1/.config/voskedit"
  printf 'prefix=%s\n' "$2" >"$1/.config/voskedit/install"
}
