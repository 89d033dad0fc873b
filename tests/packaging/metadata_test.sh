#!/usr/bin/env bash
# The desktop entry and the AppStream metainfo under their validators, and the version in the
# metainfo and the changelog the same as the build's.
#   metadata_test.sh SOURCE_DIR VERSION
set -euo pipefail
source_dir=$1
version=$2
desktop="$source_dir/resources/voskedit.desktop"
metainfo="$source_dir/resources/voskedit.metainfo.xml"

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

for tool in desktop-file-validate appstreamcli; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool not found (Debian packages desktop-file-utils, appstream)"
    exit 77
  fi
done

report=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate: $report"
[ -z "$report" ] || fail "desktop-file-validate: $report"

# The id is a plain name (the project owns no domain): that one warning is expected, no other.
report=$(appstreamcli validate --no-net --no-color "$metainfo" 2>&1) || true
others=$(grep -E '^[EWI]: ' <<<"$report" | grep -v 'cid-desktopapp-is-not-rdns' || true)
[ -z "$others" ] || fail "appstreamcli validate: $others"
grep -q 'cid-desktopapp-is-not-rdns' <<<"$report" || grep -q 'Validation was successful' <<<"$report" ||
  fail "appstreamcli validate: $report"

newest=$(grep -o '<release version="[^"]*"' "$metainfo" | head -1 | cut -d'"' -f2)
[ "$newest" = "$version" ] || fail "the metainfo's newest release is $newest, the build is $version"
grep -q "^## \[$version\]" "$source_dir/CHANGELOG.md" || fail "CHANGELOG.md has no entry for $version"
