#!/usr/bin/env bash
# Makes the .deb packages of a finished build, checks what each holds and depends on, unpacks
# them into a scratch root with dpkg -x and runs the command line from there.
#   deb_install_test.sh BUILD_DIR CPACK VERSION [--gui]
set -euo pipefail
build=$1
cpack=$2
version=$3
gui=${4:-}

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

[ -f "$build/CPackConfig.cmake" ] ||
  fail "$build/CPackConfig.cmake is missing: the top CMakeLists.txt must include cmake/packaging.cmake"
for tool in dpkg-deb dpkg-shlibdeps; do
  command -v "$tool" >/dev/null || fail "$tool not found (Debian package dpkg-dev)"
done
command -v lintian >/dev/null || fail "lintian not found (scripts/install-deps installs it)"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

if ! "$cpack" --config "$build/CPackConfig.cmake" -G DEB -B "$scratch/out" >"$scratch/cpack.log" 2>&1
then
  cat "$scratch/cpack.log" >&2
  fail "cpack -G DEB failed"
fi

package() {
  local found=("$scratch"/out/"$1"_"$version"*.deb)
  [ -f "${found[0]}" ] || fail "no $1 package; cpack made: $(ls "$scratch/out")"
  echo "${found[0]}"
}

# expect_files DEB PATH...: every PATH is in the package.
expect_files() {
  local deb=$1
  shift
  local listing
  listing=$(dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|')
  for path in "$@"; do
    grep -qxF "$path" <<<"$listing" || fail "$(basename "$deb") lacks $path"
  done
  echo "$listing"
}

field() { dpkg-deb -f "$1" "$2"; }

# The command line: what a server without Qt installs.
cli=$(package voskedit-cli)
cli_files=(/usr/bin/voskedit-cli /usr/share/man/man1/voskedit-cli.1.gz
           /usr/share/doc/voskedit-cli/copyright)
# Completions the build made must be packaged.
[ -f "$build/completions/voskedit-cli.bash" ] &&
  cli_files+=(/usr/share/bash-completion/completions/voskedit-cli)
[ -f "$build/completions/_voskedit-cli" ] &&
  cli_files+=(/usr/share/zsh/vendor-completions/_voskedit-cli)
[ -f "$build/completions/voskedit-cli.fish" ] &&
  cli_files+=(/usr/share/fish/vendor_completions.d/voskedit-cli.fish)
cli_listing=$(expect_files "$cli" "${cli_files[@]}")
grep -q '^/usr/bin/voskedit$' <<<"$cli_listing" && fail "voskedit-cli holds the window"
[ "$(field "$cli" Version)" = "$version" ] || fail "voskedit-cli is version $(field "$cli" Version)"
cli_depends=$(field "$cli" Depends)
grep -q 'libc6' <<<"$cli_depends" || fail "voskedit-cli's Depends has no libc6 (shlibdeps): $cli_depends"
grep -qi 'qt' <<<"$cli_depends" && fail "voskedit-cli depends on Qt: $cli_depends"

if [ "$gui" = --gui ]; then
  window=$(package voskedit)
  window_files=(/usr/bin/voskedit /usr/share/man/man1/voskedit.1.gz
                /usr/share/applications/voskedit.desktop
                /usr/share/metainfo/voskedit.metainfo.xml
                /usr/share/icons/hicolor/scalable/apps/voskedit.svg
                /usr/share/doc/voskedit/copyright)
  for size in 16 32 48 64 128 256; do
    window_files+=("/usr/share/icons/hicolor/${size}x${size}/apps/voskedit.png")
  done
  window_listing=$(expect_files "$window" "${window_files[@]}")
  grep -q '^/usr/bin/voskedit-cli$' <<<"$window_listing" && fail "voskedit holds voskedit-cli too"
  window_depends=$(field "$window" Depends)
  grep -qF "voskedit-cli (= $version)" <<<"$window_depends" ||
    fail "voskedit does not depend on voskedit-cli $version: $window_depends"
  grep -q 'libqt6widgets6' <<<"$window_depends" ||
    fail "voskedit's Depends has no Qt (shlibdeps): $window_depends"
fi

# Debian's checks: no error and no warning in either package (the contact, the changelog, the
# section, the files' modes and owners).
for deb in "$scratch"/out/*.deb; do
  report=$(lintian --fail-on error,warning "$deb" 2>&1) ||
    fail "lintian reports errors or warnings in $(basename "$deb"): $report"
  [[ $(field "$deb" Maintainer) =~ ^[^\<\>@]+\ \<[^\<\>@\ ]+@[^\<\>@\ ]+\>$ ]] ||
    fail "$(basename "$deb") has the Maintainer '$(field "$deb" Maintainer)'"
  [ "$(field "$deb" Section)" = utils ] || fail "$(basename "$deb") is in section $(field "$deb" Section)"
done
expect_files "$cli" /usr/share/doc/voskedit-cli/changelog.gz >/dev/null
[ "$gui" = --gui ] && expect_files "$window" /usr/share/doc/voskedit/changelog.gz >/dev/null

# Installed as a user would have it, the program runs and its man page names every command.
root="$scratch/root"
for deb in "$scratch"/out/*.deb; do dpkg -x "$deb" "$root"; done
program="$root/usr/bin/voskedit-cli"
reported=$("$program" --version) || fail "the unpacked voskedit-cli --version failed"
[ "$reported" = "voskedit-cli $version" ] || fail "the unpacked voskedit-cli says '$reported'"
page=$(gzip -dc "$root/usr/share/man/man1/voskedit-cli.1.gz")
commands=$("$program" --help | awk '/^Commands:/ {on = 1; next} on && /^$/ {exit}
                                   on && /^  [^ ]/ {print $1}')
[ -n "$commands" ] || fail "voskedit-cli --help lists no commands"
for name in $commands; do
  grep -qF "\\f[B]$name\\f[R]" <<<"$page" || fail "the man page lacks the command $name"
done
pages=(voskedit-cli)
[ "$gui" = --gui ] && pages+=(voskedit)
if command -v man >/dev/null; then
  for name in "${pages[@]}"; do
    # troff says "warning:"; the page itself may use the word (the JSON "warnings" member).
    rendered=$(MANWIDTH=80 man --warnings -l "$root/usr/share/man/man1/$name.1.gz" 2>&1)
    grep -q '^FILES' <<<"$rendered" || fail "man -l does not render $name.1: $rendered"
    grep -q 'warning:' <<<"$rendered" && fail "man -l warns on $name.1: $rendered"
  done
fi
for deb in "$scratch"/out/*.deb; do echo "ok: $(basename "$deb")"; done
